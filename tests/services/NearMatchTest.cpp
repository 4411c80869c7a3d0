/*
 * Checks the matching of questions that are almost, but not exactly, in the bank. FoldQuestion
 * evens out differences in writing, Similarity scores two folded texts, and NearMatchFinder
 * returns the best question at or above a threshold. The tests go from the score itself, through a
 * comparison of the finder with a plain search, to the reply an AnswerIndex builds from near
 * matches.
 */
#include <gtest/gtest.h>

#include <limits>

#include "AnswerIndex.h"
#include "NearMatch.h"
#include "support/Gbk.h"

namespace quorvane::services {
namespace {

using test::G;

// The bank holds the first text; a user's page shows the second. Each pair
// is found at the default threshold 0.90 exactly when `found` says so.
TEST(NearMatch, TheSimilarityFoldsWidthSpacesAndPunctuation) {
    struct Case {
        const char* name;
        const char* bank;
        const char* asked;
        double similarity;
        bool found;
    };
    // The score is 1 minus the edits divided by the longer folded length, counted in characters
    // and not in GBK bytes. One change or one missing character in twenty gives 1 - 1/20 = 0.95,
    // three changes give 0.85, and the last pair needs 17 edits over 18 characters.
    const Case cases[] = {
        {"full-width letters and digits", "第115条ABC是否适用？", "第１１５条ＡＢＣ是否适用？", 1.0,
         true},
        {"letter case", "PayPal付款是否支持", "paypal付款是否支持", 1.0, true},
        {"ASCII and CJK punctuation", "卖家，可以“拒绝”退货吗？", "卖家可以拒绝退货吗?", 1.0, true},
        {"spaces, ideographic included", "卖家可以拒绝退货吗", "卖家 可以　拒绝 退货吗", 1.0, true},
        {"one character changed in twenty", "卖家在商品描述中使用极限用语是否允许平台",
         "卖家在商品描述中使用极端用语是否允许平台", 0.95, true},
        {"one character missing in twenty", "卖家在商品描述中使用极限用语是否允许平台",
         "卖家在商品描述中使用限用语是否允许平台", 0.95, true},
        {"three changed in twenty: below", "卖家在商品描述中使用极限用语是否允许平台",
         "买家在商品标述中使用极限词语是否允许平台", 0.85, false},
        {"a different question", "卖家在商品描述中使用极限用语是否允许",
         "买家付款后卖家最晚应在几天内发货", 1.0 / 18, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NEAR(Similarity(FoldQuestion(G(c.bank)), FoldQuestion(G(c.asked))), c.similarity,
                    1e-9);
        // An unrelated question comes first, so a correct hit has index 1 and cannot be mistaken
        // for a default 0.
        const NearMatchFinder finder({G("无关的题目一二三四五六七八九十"), G(c.bank)});
        const std::optional<NearMatch> found = finder.Find(G(c.asked), 0.90);
        ASSERT_EQ(found.has_value(), c.found);
        if (found) {
            EXPECT_EQ(found->question, 1U);
            EXPECT_GE(found->similarity, 0.90);
        }
    }
}

// The index must find exactly what comparing with every question finds.
TEST(NearMatch, TheIndexFindsWhatAFullComparisonFinds) {
    // The first two questions differ in one character, so the finder has to pick the better of two
    // close ones. The single character and the empty text are the shortest cases an index can
    // meet.
    const std::vector<std::string> bank = {
        G("店铺名称中可以包含其他品牌的商标吗"),
        G("店铺名称中可以包含其它品牌的商标吗"),
        G("店铺名称中能否包含其他品牌的商标"),
        G("商品发布后多久可以修改价格"),
        G("商品发布后多久可以修改价"),
        G("卖"),
        G(""),
    };
    const NearMatchFinder finder(bank);
    const std::string asked[] = {G("店铺名称中可以包含其他品牌商标吗"),
                                 G("商品发布后多久可修改价格"), G("卖"), G("？"),
                                 G("完全不同的一道题目")};
    // Any threshold above 0 holds: at the tiniest the most edits a match can
    // be away would not fit a size_t, and is capped at the longer text.
    for (const double threshold :
         {std::numeric_limits<double>::denorm_min(), 1e-20, 0.01, 0.5, 0.75, 0.9, 1.0}) {
        for (const std::string& question : asked) {
            std::optional<NearMatch> expected;
            for (std::size_t i = 0; i < bank.size(); ++i) {
                const double similarity = Similarity(FoldQuestion(question), FoldQuestion(bank[i]));
                // The strict comparison keeps the earlier question on a tie, so the finder must
                // also return the lowest index among equals.
                if (similarity >= threshold && (!expected || similarity > expected->similarity)) {
                    expected = NearMatch{i, similarity};
                }
            }
            const std::optional<NearMatch> found = finder.Find(question, threshold);
            // to_string prints six decimals, so the two smallest thresholds both show as 0.000000
            // in a failure.
            SCOPED_TRACE(std::to_string(threshold) + " " + question);
            ASSERT_EQ(found.has_value(), expected.has_value());
            if (found) {
                EXPECT_EQ(found->question, expected->question);
                EXPECT_DOUBLE_EQ(found->similarity, expected->similarity);
            }
        }
    }
}

TEST(NearMatch, TheReplyMarksNearAnswersAndCountsThem) {
    const std::vector<BankEntry> bank = {
        {G("出售假冒商品会受到哪些处罚？"), G("A、扣分")},
        {G("出售假冒商品会受到哪些处罚？"), G("B、查封账户")},
        {G("卖家可以拒绝七天无理由退货吗？"), G("B、不可以")},
    };
    const std::string request =
        G("42\r\n"
          "卖家可以拒绝七天无理由退货吗？\r\n"
          "出售假冒商品会受到哪些处罚?\r\n"
          "从未见过的题目\r\n");
    const AnsweredRequest answered = AnswerIndex(bank, 0.9).Answer(request);
    // Three questions are asked and two answered. A near match repeats the question as the user
    // wrote it, with the ASCII question mark, and marks each of its answers; the exact match
    // carries no mark.
    EXPECT_EQ(answered.reply, G("3\r\n2\r\n"
                                "卖家可以拒绝七天无理由退货吗？\r\nB、不可以\r\n"
                                "出售假冒商品会受到哪些处罚?\r\n【相似题】A、扣分\r\n"
                                "出售假冒商品会受到哪些处罚?\r\n【相似题】B、查封账户\r\n"));
    EXPECT_EQ(answered.firstLine, "42");
    EXPECT_EQ(answered.exact, 1U);
    // Counts questions, not answers: the near question brings two answers and is still one.
    EXPECT_EQ(answered.near, 1U);
    // A question answered by a near match is listed here too, next to the unknown one, because the
    // bank lacks its exact text.
    ASSERT_EQ(answered.unanswered.size(), 2U);
    EXPECT_EQ(answered.unanswered[0].nearQuestion, G("出售假冒商品会受到哪些处罚？"));
    // Folding makes the two texts equal, yet this is no exact match: that needs the same text
    // before folding.
    EXPECT_DOUBLE_EQ(answered.unanswered[0].similarity, 1.0);
    EXPECT_EQ(answered.unanswered[1].question, G("从未见过的题目"));
    EXPECT_TRUE(answered.unanswered[1].nearQuestion.empty());

    // Turned off, only the exact question is answered.
    EXPECT_EQ(AnswerIndex(bank).Reply(request),
              G("3\r\n1\r\n卖家可以拒绝七天无理由退货吗？\r\nB、不可以\r\n"));
}

}  // namespace
}  // namespace quorvane::services
