#pragma once

#include <cstdint>
#include <filesystem>

namespace quorvane::platform {

// ReadMachineNumber on Linux, from the block devices under `sysBlock`: of
// those that are not virtual (loop, zram, device-mapper, md ...), in name
// order, the first that reports an identity; the identity is the first
// non-empty of its serial number (device/serial, serial) or world-wide name
// (device/wwid, wwid).
std::int32_t ReadMachineNumberUnder(const std::filesystem::path& sysBlock);

}  // namespace quorvane::platform
