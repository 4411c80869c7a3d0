/*
 * Backs the feature store with a file at the caller's path.
 */
#include "browser/FileFeatureStore.h"
#include "browser/PlatformFeatureStore.h"

namespace quorvane::browser {

std::unique_ptr<FeatureStore> PlatformFeatureStore(const QString& path) {
    return std::make_unique<FileFeatureStore>(path);
}

}  // namespace quorvane::browser
