#pragma once

#include <QString>
#include <memory>

#include "browser/BrowserFeatureSettings.h"

namespace quorvane::browser {

// Where the browser feature settings go on this system: the registry on
// Windows, where the engine reads them (PlatformSettingsStoreWindows.cpp);
// elsewhere the file at `path` stands for it (PlatformSettingsStorePosix.cpp).
std::unique_ptr<SettingsStore> PlatformSettingsStore(const QString& path);

}  // namespace quorvane::browser
