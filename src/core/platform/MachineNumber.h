#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace quorvane::platform {

// A 32-bit number standing for this computer, sent to the answer service as
// an opaque decimal number: the 32-bit FNV-1a hash of the first physical
// disk's identity, surrounding white space trimmed, read as a signed
// integer; 0 when no disk reports an identity. Where the identity comes from
// is the platform's (MachineNumberPosix.cpp, MachineNumberWindows.cpp); every
// platform hashes it alike, so one disk gives one number.
std::int32_t MachineNumberOf(std::string_view identity);

#if defined(_WIN32)
// The first of \\.\PhysicalDrive0, 1, ... (up to 15) that reports a serial
// number through the storage property query; needs no administrator rights.
std::int32_t ReadMachineNumber();
#else
// Of the block devices under `sysBlock` that are not virtual (loop, zram,
// device-mapper, md ...), in name order, the first that reports an identity;
// the identity is the first non-empty of its serial number (device/serial,
// serial) or world-wide name (device/wwid, wwid).
std::int32_t ReadMachineNumber(const std::filesystem::path& sysBlock = "/sys/block");
#endif

}  // namespace quorvane::platform
