#pragma once

#include <cstdint>
#include <string_view>

namespace quorvane::platform {

// A 32-bit number standing for this computer, sent to the answer service as
// an opaque decimal number: the 32-bit FNV-1a hash of the first physical
// disk's identity, surrounding white space trimmed, read as a signed
// integer; 0 when no disk reports an identity. Where the identity comes from
// is the platform's (MachineNumberPosix.cpp, MachineNumberWindows.cpp); every
// platform hashes it alike, so one disk gives one number.
std::int32_t MachineNumberOf(std::string_view identity);

// This computer's number: from the first disk that reports an identity, as
// the platform finds it (on Windows the storage property query of
// \\.\PhysicalDrive0 to 15, which needs no administrator rights; on Linux
// see MachineNumberPosix.h).
std::int32_t ReadMachineNumber();

}  // namespace quorvane::platform
