// The FileVersion of the executable's version resource (VersionResource.rc.in).
#include <windows.h>

#include <vector>

#include "update/VersionCheck.h"

namespace quorvane::update {

int ReadExecutableVersion(const std::filesystem::path& path) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0) {
        return 0;
    }
    std::vector<char> resource(size);
    if (!::GetFileVersionInfoW(path.c_str(), 0, size, resource.data())) {
        return 0;
    }
    void* found = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(resource.data(), L"\\", &found, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        return 0;
    }
    // The leading number of the four-part version is the high word of its first half.
    return HIWORD(static_cast<const VS_FIXEDFILEINFO*>(found)->dwFileVersionMS);
}

}  // namespace quorvane::update
