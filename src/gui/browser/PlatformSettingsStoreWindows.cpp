/*
 * Builds the registry-backed settings store; the path parameter stays unnamed because nothing here
 * reads it.
 */
#include "browser/PlatformSettingsStore.h"
#include "browser/RegistrySettingsStore.h"

namespace quorvane::browser {

std::unique_ptr<SettingsStore> PlatformSettingsStore(const QString&) {
    return std::make_unique<RegistrySettingsStore>();
}

}  // namespace quorvane::browser
