// The first physical disk's identity as Windows reports it: the serial number
// from the storage property query, which asks for no access rights.
#include <windows.h>
#include <winioctl.h>

#include <array>
#include <string>

#include "platform/MachineNumber.h"

namespace quorvane::platform {
namespace {

constexpr int kDrivesTried = 16;

std::string DiskSerialNumber(int drive) {
    const std::wstring name = L"\\\\.\\PhysicalDrive" + std::to_wstring(drive);
    const HANDLE disk = ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (disk == INVALID_HANDLE_VALUE) {
        return {};
    }
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceProperty;
    query.QueryType = PropertyStandardQuery;
    std::array<char, 4096> reply{};
    DWORD got = 0;
    const bool answered =
        ::DeviceIoControl(disk, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, reply.data(),
                          static_cast<DWORD>(reply.size()), &got, nullptr) != 0;
    ::CloseHandle(disk);
    if (!answered || got < sizeof(STORAGE_DEVICE_DESCRIPTOR)) {
        return {};
    }
    const auto* descriptor = reinterpret_cast<const STORAGE_DEVICE_DESCRIPTOR*>(reply.data());
    const DWORD offset = descriptor->SerialNumberOffset;
    if (offset == 0 || offset >= got) {
        return {};
    }
    // A zero-terminated text inside the reply; the reply's end bounds it.
    const char* serial = reply.data() + offset;
    return std::string(serial, strnlen(serial, got - offset));
}

}  // namespace

std::int32_t ReadMachineNumber() {
    for (int drive = 0; drive < kDrivesTried; ++drive) {
        if (const std::int32_t number = MachineNumberOf(DiskSerialNumber(drive)); number != 0) {
            return number;
        }
    }
    return 0;
}

}  // namespace quorvane::platform
