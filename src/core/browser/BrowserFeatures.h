#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/Expected.h"

namespace quorvane::browser {

// The per-user store that stands for the registry: DWORD values under key
// paths, as the browser-upgrade command writes them.
class FeatureStore {
  public:
    virtual ~FeatureStore() = default;
    // Kept when it returns; otherwise the reason, naming where it was to go.
    virtual Expected<void> SetDword(std::string_view keyPath, std::string_view valueName,
                                    std::uint32_t value) = 0;
};

inline constexpr std::string_view kGpuRenderingKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_GPU_RENDERING";
inline constexpr std::string_view kBrowserEmulationKey =
    "Software\\Microsoft\\Internet Explorer\\Main\\FeatureControl\\FEATURE_BROWSER_EMULATION";

// Writes GPU rendering on (1) for the executable's file name and, on Windows
// version 5.1 only, browser emulation 8888. Returns 1 for 5.1, else 2, or
// the store's reason when a value could not be kept (the first that failed;
// nothing is written after it).
Expected<int> ApplyBrowserFeatures(FeatureStore& store, double windowsVersion,
                                   std::string_view executableFileName);

// The upgrade search the menu command opens for that result: "ie8" for 1,
// "ie10" otherwise.
std::string BrowserUpgradeSearchAddress(std::string_view searchEngine, int settingsResult);

}  // namespace quorvane::browser
