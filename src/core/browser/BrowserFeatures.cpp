/*
 * Writes the browser's feature values through a FeatureStore and builds the matching upgrade
 * search address. The number returned by the first function is what the second takes to choose
 * between its two searches.
 */
#include "browser/BrowserFeatures.h"

#include <cmath>

namespace quorvane::browser {

Expected<int> ApplyBrowserFeatures(FeatureStore& store, double windowsVersion,
                                   std::string_view executableFileName) {
    if (Expected<void> kept = store.SetDword(kGpuRenderingKey, executableFileName, 1); !kept) {
        return Failure(kept.error());
    }
    // The version is a double, so it is compared with a tiny tolerance; 5.2 or 6.1 falls through
    // to 2.
    if (std::fabs(windowsVersion - 5.1) <= 0.0000001) {
        if (Expected<void> kept = store.SetDword(kBrowserEmulationKey, executableFileName, 8888);
            !kept) {
            return Failure(kept.error());
        }
        return 1;
    }
    return 2;
}

std::string BrowserUpgradeSearchAddress(std::string_view searchEngine, int settingsResult) {
    std::string address(searchEngine);
    address.append(settingsResult == 1 ? "/s?wd=ie8" : "/s?wd=ie10");
    return address;
}

}  // namespace quorvane::browser
