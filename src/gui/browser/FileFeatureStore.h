#pragma once

#include <QString>

#include "browser/BrowserFeatures.h"

namespace quorvane::browser {

// The per-user settings file that stands for the registry: one section per
// key path under HKEY_CURRENT_USER, DWORD values as numbers.
class FileFeatureStore : public FeatureStore {
  public:
    explicit FileFeatureStore(QString path) : path_(std::move(path)) {}
    // Written through to the file before it returns.
    Expected<void> SetDword(std::string_view keyPath, std::string_view valueName,
                            std::uint32_t value) override;

  private:
    QString path_;
};

}  // namespace quorvane::browser
