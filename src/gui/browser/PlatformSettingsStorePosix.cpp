/*
 * Hands the caller a QtSettingsStore built on the given path, behind the SettingsStore interface.
 */
#include "browser/PlatformSettingsStore.h"
#include "browser/QtSettingsStore.h"

namespace quorvane::browser {

std::unique_ptr<SettingsStore> PlatformSettingsStore(const QString& path) {
    return std::make_unique<QtSettingsStore>(path);
}

}  // namespace quorvane::browser
