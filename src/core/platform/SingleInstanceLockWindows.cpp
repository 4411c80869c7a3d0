#include <windows.h>

#include <system_error>

#include "platform/SingleInstanceLock.h"

namespace quorvane::platform {

SingleInstanceLock::Result SingleInstanceLock::Acquire(const std::filesystem::path& path) {
    std::error_code error;
    const bool existed = std::filesystem::exists(path, error);
    if (!existed) {
        // The first run writes the file: one zero byte, hidden.
        const HANDLE created = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                             FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (created == INVALID_HANDLE_VALUE) {
            return NoLock{};
        }
        const char zero = 0;
        DWORD written = 0;
        ::WriteFile(created, &zero, 1, &written, nullptr);
        ::CloseHandle(created);
    }
    // Sharing denied: while this handle is open, every other open of the file
    // fails, from this process or any other.
    const HANDLE opened = ::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (opened == INVALID_HANDLE_VALUE) {
        return AnotherCopyRuns{};
    }
    return SingleInstanceLock(reinterpret_cast<Handle>(opened));
}

void SingleInstanceLock::Release(Handle handle) {
    if (handle != kNoFile) {
        ::CloseHandle(reinterpret_cast<HANDLE>(handle));
    }
}

}  // namespace quorvane::platform
