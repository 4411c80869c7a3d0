// The console's view of the bank, kept up to date change by change, against
// a view built afresh from the same entries.
#include <gtest/gtest.h>

#include <ostream>

#include "BankView.h"
#include "support/Gbk.h"

namespace quorvane::services::admin {
namespace {

using test::G;

// What a search shows, by id, to compare two views.
struct Shown {
    std::vector<std::int64_t> ids;
    std::size_t total = 0;
    std::string near;  // the near question, UTF-8
    double similarity = 0;
    bool operator==(const Shown&) const = default;
    friend void PrintTo(const Shown& shown, std::ostream* out) {
        *out << shown.total << " matches, ids";
        for (const std::int64_t id : shown.ids) {
            *out << " " << id;
        }
        *out << "; near \"" << shown.near << "\" at " << shown.similarity;
    }
};

Shown Search(const BankView& view, const std::string& words) {
    const SearchPage page = view.Search(words, 0, 1000);
    // A page without a near question becomes an empty string here, so two views that both offer
    // none compare equal.
    Shown shown{{}, page.total, page.near ? page.near->question : "", page.similarity};
    for (const ShownEntry* entry : page.entries) {
        shown.ids.push_back(entry->id);
    }
    return shown;
}

TEST(BankView, FollowsChangesAsABuiltViewWouldShowThem) {
    std::vector<NumberedEntry> bank;
    for (int i = 1; i <= 40; ++i) {
        // Ids run over the even numbers 2 to 80, so question i has id 2i: the later edit of id 4
        // changes question 2, and removing id 6 takes out question 3.
        bank.push_back(
            {i * 2,
             {G("第" + std::to_string(i) + "题：卖家如何发货？"), G("答案" + std::to_string(i))}});
    }
    bank.push_back({100, {G("退款多久到账？"), G("B、三天")}});
    BankView followed(bank);

    // Makes one change to both sides. The fatal assertion leaves only this lambda, so after a
    // refused edit the bank stays as it was and the test goes on.
    const auto edit = [&](std::int64_t id, const BankEntry& entry) {
        ASSERT_TRUE(followed.Edit(id, entry));
        for (NumberedEntry& numbered : bank) {
            if (numbered.id == id) {
                numbered.entry = entry;
            }
        }
    };
    ASSERT_TRUE(followed.Add(101, {G("直播间可以私下交易吗？"), G("不可以")}));
    bank.push_back({101, {G("直播间可以私下交易吗？"), G("不可以")}});
    edit(100, {G("退货多久到账？"), G("C、七天")});  // the question too
    edit(4, {G("第2题：卖家如何发货？"), G("改过的答案")});
    ASSERT_TRUE(followed.Remove(6));
    std::erase_if(bank, [](const NumberedEntry& numbered) { return numbered.id == 6; });
    ASSERT_TRUE(followed.Remove(101));
    // Entry 101 was pushed last, so it is the one dropped; this has to come before 102 is pushed.
    bank.pop_back();
    ASSERT_TRUE(followed.Add(102, {G("退款多久能到账？"), G("D、一天")}));
    bank.push_back({102, {G("退款多久能到账？"), G("D、一天")}});

    const BankView built(bank);
    // Both hold 41 entries: 41 at the start, two added and two removed.
    ASSERT_EQ(followed.Size(), built.Size());
    // The words reach old and new texts alike: "三天" stood only in the answer of id 100 before its
    // edit, "七天" only in the one after.
    for (const std::string words :
         {"", "卖家", "第2题", "第3题", "改过的", "答案", "三天", "七天", "退款多久到账",
          "直播间可以私下交易吗", "退货多久到账", "一天"}) {
        EXPECT_EQ(Search(followed, words), Search(built, words)) << words;
    }
    EXPECT_EQ(Search(followed, "直播间可以私下交易吗").total, 0U) << "removed, also as near";
    ASSERT_NE(followed.Find(4), nullptr);
    EXPECT_EQ(followed.Find(4)->answer, "改过的答案");
    EXPECT_EQ(followed.Find(6), nullptr);
}

TEST(BankView, RefusesAChangeItCannotFollow) {
    BankView view({{5, {G("题目"), G("答案")}}});
    // Id 5 is taken and 3 lies below it; Add accepts neither. The size and answer checked at the
    // end show that refused changes left the view alone.
    EXPECT_FALSE(view.Add(5, {G("另一题"), G("答")})) << "not above every id";
    EXPECT_FALSE(view.Add(3, {G("另一题"), G("答")}));
    EXPECT_FALSE(view.Edit(7, {G("题"), G("答")}));
    EXPECT_FALSE(view.Remove(7));
    EXPECT_EQ(view.Size(), 1U);
    EXPECT_EQ(view.Find(5)->answer, "答案");
}

}  // namespace
}  // namespace quorvane::services::admin
