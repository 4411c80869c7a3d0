/*
 * Checks how a ConnectionBudget limits both the number of connections and the bytes they buffer
 * together. Admit hands out an id and takes a callback for eviction; Hold then states how much
 * that connection buffers and returns false when it must close. When the total passes the limit,
 * the longest-running holdings go first. All of it runs on plain numbers, without sockets.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ConnectionBudget.h"

namespace quorvane::services {
namespace {

// A budget whose evictions are recorded by connection number.
struct RecordingBudget {
    explicit RecordingBudget(std::size_t connections, std::size_t bytes)
        : budget(connections, bytes) {}
    ConnectionBudget::Id Admit(int number) {
        // The result is used unchecked, so tests must stay below their cap. The callback keeps
        // this object's address: it must not be copied or moved after an Admit.
        return *budget.Admit([this, number] { evicted.push_back(number); });
    }
    ConnectionBudget budget;
    std::vector<int> evicted;
};

TEST(ConnectionBudget, RefusesConnectionsBeyondTheCapUntilOneLeaves) {
    ConnectionBudget budget(2, 1000);
    const auto first = budget.Admit({});
    ASSERT_TRUE(first);
    ASSERT_TRUE(budget.Admit({}));
    EXPECT_FALSE(budget.Admit({}));
    budget.Leave(*first);
    budget.Leave(*first);  // twice: no second slot freed
    EXPECT_TRUE(budget.Admit({}));
    EXPECT_FALSE(budget.Admit({}));
}

TEST(ConnectionBudget, UnderPressureClosesTheOldestHoldingNotTheBiggest) {
    RecordingBudget r(10, 1000);
    const auto a = r.Admit(1), b = r.Admit(2), c = r.Admit(3);
    EXPECT_TRUE(r.budget.Hold(a, 300));
    EXPECT_TRUE(r.budget.Hold(b, 500));
    // Hold takes the new total, not an increase: a goes from 300 to 400, making 900 in all.
    EXPECT_TRUE(r.budget.Hold(a, 400));  // growing does not renew a's age
    EXPECT_TRUE(r.budget.Hold(c, 200));  // 1100 > 1000: a, the oldest, goes
    EXPECT_EQ(r.evicted, std::vector<int>{1});
    EXPECT_EQ(r.budget.BufferedBytes(), 700u);
    EXPECT_FALSE(r.budget.Hold(a, 10)) << "an evicted connection must close";
    EXPECT_EQ(r.budget.BufferedBytes(), 700u);
}

TEST(ConnectionBudget, AHoldingThatEndedStartsYoungAgain) {
    RecordingBudget r(10, 1000);
    const auto a = r.Admit(1), b = r.Admit(2), c = r.Admit(3);
    EXPECT_TRUE(r.budget.Hold(a, 100));
    EXPECT_TRUE(r.budget.Hold(b, 100));
    EXPECT_TRUE(r.budget.Hold(a, 0));    // a's request completed
    EXPECT_TRUE(r.budget.Hold(a, 600));  // a new one: now younger than b's
    // 100 + 600 + 400 is 1100, so b goes. The 1000 left equals the limit and is allowed, so a
    // stays.
    EXPECT_TRUE(r.budget.Hold(c, 400));
    EXPECT_EQ(r.evicted, std::vector<int>{2});
}

TEST(ConnectionBudget, TheConnectionThatHoldsLongestMayBeTheOneAsking) {
    RecordingBudget r(10, 1000);
    const auto a = r.Admit(1), b = r.Admit(2);
    EXPECT_TRUE(r.budget.Hold(a, 100));
    EXPECT_TRUE(r.budget.Hold(b, 100));
    // 950 + 100 is 1050, and a is the oldest. Its bytes and its slot are given up without a call
    // to Leave.
    EXPECT_FALSE(r.budget.Hold(a, 950));
    EXPECT_TRUE(r.evicted.empty()) << "the asker closes itself; no callback";
    EXPECT_EQ(r.budget.BufferedBytes(), 100u);
    EXPECT_EQ(r.budget.Connections(), 1u);
}

TEST(ConnectionBudget, EvictsAsManyAsItTakes) {
    RecordingBudget r(10, 1000);
    std::vector<ConnectionBudget::Id> ids;
    for (int i = 1; i <= 4; ++i) {
        ids.push_back(r.Admit(i));
        EXPECT_TRUE(r.budget.Hold(ids.back(), 200));
    }
    const auto big = r.Admit(5);
    // The total falls from 1500 to 1300, 1100 and then 900, where evicting stops and the fourth
    // stays.
    EXPECT_TRUE(r.budget.Hold(big, 700));  // 1500: three of the four must go
    EXPECT_EQ(r.evicted, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(r.budget.BufferedBytes(), 900u);
}

}  // namespace
}  // namespace quorvane::services
