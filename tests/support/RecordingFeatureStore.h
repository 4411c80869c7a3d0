#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "base/Expected.h"
#include "browser/BrowserFeatures.h"

namespace quorvane::test {

// Keeps every value written, keyed "key path|value name".
class RecordingFeatureStore : public browser::FeatureStore {
  public:
    Expected<void> SetDword(std::string_view key, std::string_view name,
                            std::uint32_t value) override {
        if (writesLeft == 0) {
            return Failure("the store is full");
        }
        --writesLeft;
        values[std::string(key) + "|" + std::string(name)] = value;
        return {};
    }

    std::map<std::string, std::uint32_t> values;
    int writesLeft = 1000;  // writes kept before every further one fails
};

}  // namespace quorvane::test
