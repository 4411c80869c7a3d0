/*
 * Runs ApplyBrowserFeatures against a store that records its writes, and checks the result and the
 * exact set of values for several versions. The same store, limited to a number of writes, then
 * shows how a failure comes back to the caller. Last comes the search address built for the
 * numbers 1 and 2.
 */
#include <gtest/gtest.h>

#include <map>

#include "browser/BrowserFeatures.h"
#include "support/RecordingFeatureStore.h"

namespace quorvane::browser {
namespace {

TEST(ApplyBrowserFeatures, WritesEmulationOnlyOnVersionFivePointOne) {
    // The recording store files each value under the key and the value name, joined by a bar.
    const std::string gpu = std::string(kGpuRenderingKey) + "|Quorvane2017正式版";
    const std::string emulation = std::string(kBrowserEmulationKey) + "|Quorvane2017正式版";
    struct Case {
        double version;
        int result;
        std::map<std::string, std::uint32_t> values;
    };
    const Case cases[] = {
        {5.1, 1, {{gpu, 1}, {emulation, 8888}}},
        {6.1, 2, {{gpu, 1}}},
        {5.2, 2, {{gpu, 1}}},
        {0.0, 2, {{gpu, 1}}},
    };
    for (const Case& c : cases) {
        test::RecordingFeatureStore store;
        EXPECT_EQ(ApplyBrowserFeatures(store, c.version, "Quorvane2017正式版").value(), c.result)
            << c.version;
        EXPECT_EQ(store.values, c.values) << c.version;
    }
    // A store that fails passes its reason on, and nothing is written after it.
    test::RecordingFeatureStore failing;
    // Version 5.1 needs two writes, so the first succeeds and the error has to come from the
    // second.
    failing.writesLeft = 1;
    const Expected<int> halfway = ApplyBrowserFeatures(failing, 5.1, "Quorvane2017正式版");
    ASSERT_FALSE(halfway);
    EXPECT_EQ(halfway.error(), "the store is full");
    failing.writesLeft = 0;
    EXPECT_FALSE(ApplyBrowserFeatures(failing, 6.1, "Quorvane2017正式版"));

    EXPECT_EQ(BrowserUpgradeSearchAddress("https://s.example", 1), "https://s.example/s?wd=ie8");
    EXPECT_EQ(BrowserUpgradeSearchAddress("https://s.example", 2), "https://s.example/s?wd=ie10");
}

}  // namespace
}  // namespace quorvane::browser
