#pragma once

#include <cstdint>
#include <filesystem>

namespace quorvane::platform {

// A 32-bit number standing for this computer, sent to the answer service as
// an opaque decimal number. Derived from the identity of the first physical
// disk: of the block devices under `sysBlock` that are not virtual (loop,
// zram, device-mapper, md ...), in name order, the first that reports an
// identity; the identity is the first non-empty of its serial number
// (device/serial, serial) or world-wide name (device/wwid, wwid), with
// surrounding white space trimmed. The number is the 32-bit FNV-1a hash of
// those bytes, read as a signed integer. 0 when no disk reports an identity.
std::int32_t ReadMachineNumber(const std::filesystem::path& sysBlock = "/sys/block");

}  // namespace quorvane::platform
