#include "platform/MachineNumber.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace quorvane::platform {
namespace {

std::string Trimmed(std::string text) {
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.pop_back();
    }
    const auto first = std::find_if_not(
        text.begin(), text.end(), [&](char c) { return isSpace(static_cast<unsigned char>(c)); });
    text.erase(text.begin(), first);
    return text;
}

std::string ReadSmallFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::string content(4096, '\0');
    file.read(content.data(), static_cast<std::streamsize>(content.size()));
    content.resize(static_cast<std::size_t>(file.gcount()));
    return content;
}

std::string DiskIdentity(const std::filesystem::path& device) {
    for (const char* name : {"device/serial", "serial", "device/wwid", "wwid"}) {
        std::string identity = Trimmed(ReadSmallFile(device / name));
        if (!identity.empty()) {
            return identity;
        }
    }
    return {};
}

bool IsVirtual(const std::filesystem::path& device) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::canonical(device, error);
    return error || target.generic_string().find("/virtual/") != std::string::npos;
}

std::uint32_t Fnv1a(const std::string& bytes) {
    std::uint32_t hash = 2166136261U;
    for (char byte : bytes) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619U;
    }
    return hash;
}

}  // namespace

std::int32_t ReadMachineNumber(const std::filesystem::path& sysBlock) {
    std::error_code error;
    std::vector<std::filesystem::path> devices;
    for (const auto& entry : std::filesystem::directory_iterator(sysBlock, error)) {
        devices.push_back(entry.path());
    }
    std::sort(devices.begin(), devices.end());
    for (const std::filesystem::path& device : devices) {
        if (IsVirtual(device)) {
            continue;
        }
        const std::string identity = DiskIdentity(device);
        if (!identity.empty()) {
            return static_cast<std::int32_t>(Fnv1a(identity));
        }
    }
    return 0;
}

}  // namespace quorvane::platform
