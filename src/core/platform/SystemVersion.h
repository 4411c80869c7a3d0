#pragma once

namespace quorvane::platform {

// The Windows version as major + minor / 10 (5.1 for XP, 6.1 for 7), as
// GetVersion reports it to this program; 0 on any other system, where no
// Windows feature settings apply. Any thread.
double WindowsVersion();

}  // namespace quorvane::platform
