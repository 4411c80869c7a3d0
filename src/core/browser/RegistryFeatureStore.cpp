/*
 * Writes DWORD values under the current user's registry key, turning UTF-8 names into the UTF-16
 * the Windows calls take. Each call opens and closes its own key, so no handle is kept between
 * calls.
 */
#include "browser/RegistryFeatureStore.h"

#include <windows.h>

#include <climits>
#include <string>

namespace quorvane::browser {
namespace {

std::wstring Wide(std::string_view utf8) {
    // The length is passed as an int below, and MultiByteToWideChar treats a length of 0 as an
    // error.
    if (utf8.empty() || utf8.size() > INT_MAX) {
        return {};
    }
    const int size = static_cast<int>(utf8.size());
    // The first call just counts the UTF-16 units and the second fills the string. With an
    // explicit length no terminator is counted; wstring supplies its own.
    std::wstring wide(
        static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0)),
        L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(),
                          static_cast<int>(wide.size()));
    return wide;
}

std::string Where(std::string_view keyPath, std::string_view valueName) {
    return "HKEY_CURRENT_USER\\" + std::string(keyPath) + "\\" + std::string(valueName);
}

}  // namespace

Expected<void> RegistryFeatureStore::SetDword(std::string_view keyPath, std::string_view valueName,
                                              std::uint32_t value) {
    HKEY key = nullptr;
    // Opens the key or creates it when absent, asking for no more than the right to set values.
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, Wide(keyPath).c_str(), 0, nullptr, 0,
                                       KEY_SET_VALUE, nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        return Failure("cannot open " + Where(keyPath, valueName) + " (error " +
                       std::to_string(status) + ")");
    }
    const DWORD data = value;
    status = ::RegSetValueExW(key, Wide(valueName).c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&data), sizeof data);
    ::RegCloseKey(key);
    // The handle is closed before this test, so a failed write does not leak it.
    if (status != ERROR_SUCCESS) {
        return Failure("cannot write " + Where(keyPath, valueName) + " (error " +
                       std::to_string(status) + ")");
    }
    return {};
}

}  // namespace quorvane::browser
