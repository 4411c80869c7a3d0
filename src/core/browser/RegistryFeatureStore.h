#pragma once

#include "browser/BrowserFeatures.h"

namespace quorvane::browser {

// The settings store on Windows: the current user's registry itself. Key
// paths are relative to HKEY_CURRENT_USER, with backslashes; key paths and
// value names are UTF-8. Keys are created as needed. Stateless: any thread.
class RegistryFeatureStore final : public FeatureStore {
  public:
    Expected<void> SetDword(std::string_view keyPath, std::string_view valueName,
                            std::uint32_t value) override;
};

}  // namespace quorvane::browser
