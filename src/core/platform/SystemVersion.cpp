/*
 * Reads the version from GetVersion's low word on Windows and gives 0 elsewhere.
 */
#include "platform/SystemVersion.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace quorvane::platform {

double WindowsVersion() {
#if defined(_WIN32)
    const DWORD version = ::GetVersion();
    return LOBYTE(LOWORD(version)) + HIBYTE(LOWORD(version)) / 10.0;
#else
    return 0.0;
#endif
}

}  // namespace quorvane::platform
