/*
 * Backs the feature store with the registry, so the caller's path goes unused.
 */
#include "browser/PlatformFeatureStore.h"
#include "browser/RegistryFeatureStore.h"

namespace quorvane::browser {

std::unique_ptr<FeatureStore> PlatformFeatureStore(const QString&) {
    return std::make_unique<RegistryFeatureStore>();
}

}  // namespace quorvane::browser
