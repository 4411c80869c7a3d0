#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <random>
#include <string>

#include "browser/RegistryFeatureStore.h"

namespace quorvane::browser {
namespace {

// A key of this test's own under HKEY_CURRENT_USER, removed afterwards.
class RegistryFeatureStoreTest : public ::testing::Test {
  protected:
    RegistryFeatureStoreTest()
        : key_("Software\\QuorvaneTests\\" + std::to_string(std::random_device()())) {}
    ~RegistryFeatureStoreTest() override {
        ::RegDeleteTreeW(HKEY_CURRENT_USER, Wide(key_).c_str());
    }

    static std::wstring Wide(const std::string& utf8) {
        std::wstring wide(utf8.size(), L'\0');
        const int written =
            ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  wide.data(), static_cast<int>(wide.size()));
        wide.resize(static_cast<std::size_t>(written));
        return wide;
    }

    // The DWORD stored at the value, or nothing when there is none.
    std::optional<DWORD> Read(const std::string& subKey, const std::string& value) const {
        DWORD data = 0;
        DWORD size = sizeof data;
        if (::RegGetValueW(HKEY_CURRENT_USER, Wide(key_ + subKey).c_str(), Wide(value).c_str(),
                           RRF_RT_REG_DWORD, nullptr, &data, &size) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        return data;
    }

    std::string key_;
    RegistryFeatureStore store_;
};

TEST_F(RegistryFeatureStoreTest, WritesDwordsUnderNewKeysForUnicodeNames) {
    const std::string program = "Quorvane2017正式版.exe";
    ASSERT_TRUE(store_.SetDword(key_ + "\\Main\\FeatureControl", program, 1));
    ASSERT_TRUE(store_.SetDword(key_ + "\\Main\\FeatureControl", program, 8888));
    ASSERT_TRUE(store_.SetDword(key_, "other", 0xFFFFFFFFU));
    EXPECT_EQ(Read("\\Main\\FeatureControl", program), 8888u);
    EXPECT_EQ(Read("", "other"), 0xFFFFFFFFu);
}

TEST_F(RegistryFeatureStoreTest, ARefusedWriteNamesWhereItWasToGo) {
    // A key path may not begin with a backslash: the registry refuses it.
    const Expected<void> kept = store_.SetDword("\\" + key_, "value", 1);
    ASSERT_FALSE(kept);
    EXPECT_NE(kept.error().find("HKEY_CURRENT_USER\\\\"), std::string::npos) << kept.error();
}

}  // namespace
}  // namespace quorvane::browser
