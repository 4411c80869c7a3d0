#include "platform/SystemVersion.h"

namespace quorvane::platform {

// Not Windows: no version to tell.
double WindowsVersion() {
    return 0.0;
}

}  // namespace quorvane::platform
