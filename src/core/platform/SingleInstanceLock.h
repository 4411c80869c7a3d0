#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>

namespace quorvane::platform {

// One running copy per user: an exclusive lock on a small file (one zero
// byte) that the program holds open until it ends. The file is never removed.
// POSIX: flock on the open file (SingleInstanceLockPosix.cpp). Windows: the
// file open with sharing denied, created hidden (SingleInstanceLockWindows.cpp).
// Either way a second Acquire fails while this one lives, in this process too.
class SingleInstanceLock {
  public:
    struct AnotherCopyRuns {};
    // The file could not be created: the program runs without a lock.
    struct NoLock {};
    using Result = std::variant<SingleInstanceLock, AnotherCopyRuns, NoLock>;

    // Creates the file when it does not exist. An existing file that cannot
    // be opened or locked counts as another copy running.
    static Result Acquire(const std::filesystem::path& path);

    SingleInstanceLock(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock& operator=(SingleInstanceLock&& other) noexcept;
    SingleInstanceLock(const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator=(const SingleInstanceLock&) = delete;
    ~SingleInstanceLock();

  private:
    // A POSIX descriptor or a Windows HANDLE; -1 is neither's open file.
    using Handle = std::intptr_t;
    static constexpr Handle kNoFile = -1;
    static void Release(Handle handle);

    explicit SingleInstanceLock(Handle handle) : handle_(handle) {}
    Handle handle_ = kNoFile;
};

}  // namespace quorvane::platform
