#pragma once

#include <filesystem>
#include <variant>

namespace quorvane::platform {

// One running copy per user: an exclusive lock on a small file (one zero
// byte) that the program holds open until it ends. The file is never removed.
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
    explicit SingleInstanceLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

}  // namespace quorvane::platform
