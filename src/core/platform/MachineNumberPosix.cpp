// The first physical disk's identity as Linux shows it under /sys/block.
#include "platform/MachineNumberPosix.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/MachineNumber.h"

namespace quorvane::platform {
namespace {

// A file that is missing or unreadable gives the empty text, because gcount is then 0; content
// past 4096 bytes is cut off.
std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string content(4096, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    return content;
}

std::string DiskIdentity(const std::filesystem::path& device) {
    for (const char* name : {"device/serial", "serial", "device/wwid", "wwid"}) {
        std::string identity = ReadSmallFile(device / name);
        // Blank content counts as missing, so the next name is tried. The text goes back
        // untrimmed, as MachineNumberOf trims it.
        if (identity.find_first_not_of(" \t\n\v\f\r") != std::string::npos) {
            return identity;
        }
    }
    return {};
}

// Entries in /sys/block are symbolic links, so the link must be resolved before its path shows
// /virtual/. A device that can't be resolved counts as virtual and is skipped.
bool IsVirtual(const std::filesystem::path& device) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(device, error);
    return error || target.generic_string().find("/virtual/") != std::string::npos;
}

}  // namespace

std::int32_t ReadMachineNumberUnder(const std::filesystem::path& sysBlock) {
    std::error_code error;
    std::vector<std::filesystem::path> devices;
    // With the error code, a directory that can't be opened gives an empty loop and so the result
    // 0.
    for (const auto& entry : std::filesystem::directory_iterator(sysBlock, error)) {
        devices.push_back(entry.path());
    }
    // Directory order is unspecified; sorting makes the same disk win on each run, with sda before
    // sdb.
    std::sort(devices.begin(), devices.end());
    for (const std::filesystem::path& device : devices) {
        if (IsVirtual(device)) {
            continue;
        }
        const std::string identity = DiskIdentity(device);
        if (!identity.empty()) {
            return MachineNumberOf(identity);
        }
    }
    return 0;
}

std::int32_t ReadMachineNumber() {
    return ReadMachineNumberUnder("/sys/block");
}

}  // namespace quorvane::platform
