/*
 * Takes the lock with flock on a descriptor that the returned object then owns; Release closes it,
 * which drops the lock.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <system_error>

#include "platform/SingleInstanceLock.h"

namespace quorvane::platform {

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::filesystem::path& path) {
    std::error_code error;
    // Asked before open, since O_CREAT would make the file exist; the answer decides what a failed
    // open means.
    const bool existed = std::filesystem::exists(path, error);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (existed) {
            return AnotherCopyRuns{};
        }
        return NoLock{};
    }
    if (!existed) {
        const char zero = 0;
        if (::write(fd, &zero, 1) != 1) {
            // The content is a convention only; the lock works without it.
        }
    }
    // LOCK_NB makes a held lock fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return AnotherCopyRuns{};
    }
    return SingleInstanceLock(fd);
}

void SingleInstanceLock::Release(Handle handle) {
    if (handle != kNoFile) {
        ::close(static_cast<int>(handle));
    }
}

}  // namespace quorvane::platform
