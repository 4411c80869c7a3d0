#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "browser/BrowserFeatureSettings.h"

namespace quorvane::test {

// Keeps every value written, keyed "key path|value name".
class RecordingSettingsStore : public browser::SettingsStore {
  public:
    void SetDword(std::string_view key, std::string_view name, std::uint32_t value) override {
        values[std::string(key) + "|" + std::string(name)] = value;
    }

    std::map<std::string, std::uint32_t> values;
};

}  // namespace quorvane::test
