// Ownership of the lock, alike on every platform; taking and releasing it are
// in SingleInstanceLockPosix.cpp and SingleInstanceLockWindows.cpp.
#include "platform/SingleInstanceLock.h"

#include <utility>

namespace quorvane::platform {

SingleInstanceLock::SingleInstanceLock(SingleInstanceLock&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoFile)) {}

SingleInstanceLock& SingleInstanceLock::operator=(SingleInstanceLock&& other) noexcept {
    if (this != &other) {
        Release(std::exchange(handle_, std::exchange(other.handle_, kNoFile)));
    }
    return *this;
}

SingleInstanceLock::~SingleInstanceLock() {
    Release(handle_);
}

}  // namespace quorvane::platform
