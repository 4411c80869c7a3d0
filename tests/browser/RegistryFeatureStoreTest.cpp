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

    // The DWORD stored at the value, or nothing when there is none; `view`
    // picks the 32-bit or 64-bit registry view (0: this program's own).
    std::optional<DWORD> Read(const std::string& subKey, const std::string& value,
                              REGSAM view = 0) const {
        HKEY key = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key_ + subKey).c_str(), 0,
                            KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) {
            return std::nullopt;
        }
        DWORD data = 0;
        DWORD size = sizeof data;
        DWORD type = 0;
        const LSTATUS status = ::RegQueryValueExW(key, Wide(value).c_str(), nullptr, &type,
                                                  reinterpret_cast<BYTE*>(&data), &size);
        ::RegCloseKey(key);
        if (status != ERROR_SUCCESS || type != REG_DWORD) {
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

// On 64-bit Windows a 32-bit program's HKEY_LOCAL_MACHINE\Software is
// redirected, its HKEY_CURRENT_USER\Software is not: the settings written
// land where the browser control of either width reads them.
TEST_F(RegistryFeatureStoreTest, BothRegistryViewsSeeWhatWasWritten) {
    ASSERT_TRUE(store_.SetDword(key_ + "\\Main\\FeatureControl", "program.exe", 11001));
    EXPECT_EQ(Read("\\Main\\FeatureControl", "program.exe", KEY_WOW64_32KEY), 11001u);
    EXPECT_EQ(Read("\\Main\\FeatureControl", "program.exe", KEY_WOW64_64KEY), 11001u);
}

TEST_F(RegistryFeatureStoreTest, ARefusedWriteNamesWhereItWasToGo) {
    // A key path may not begin with a backslash: the registry refuses it.
    const Expected<void> kept = store_.SetDword("\\" + key_, "value", 1);
    ASSERT_FALSE(kept);
    EXPECT_NE(kept.error().find("HKEY_CURRENT_USER\\\\"), std::string::npos) << kept.error();
}

}  // namespace
}  // namespace quorvane::browser
