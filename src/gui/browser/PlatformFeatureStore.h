#pragma once

#include <QString>
#include <memory>

#include "browser/BrowserFeatures.h"

namespace quorvane::browser {

// Where the browser feature settings go on this system: the registry on
// Windows, where the engine reads them (PlatformFeatureStoreWindows.cpp);
// elsewhere the file at `path` stands for it (PlatformFeatureStorePosix.cpp).
std::unique_ptr<FeatureStore> PlatformFeatureStore(const QString& path);

}  // namespace quorvane::browser
