/*
 * Unpacks GetVersion's low word, major in the low byte: 0x0106 gives 6.1.
 */
#include <windows.h>

#include "platform/SystemVersion.h"

namespace quorvane::platform {

double WindowsVersion() {
    const DWORD version = ::GetVersion();
    return LOBYTE(LOWORD(version)) + HIBYTE(LOWORD(version)) / 10.0;
}

}  // namespace quorvane::platform
