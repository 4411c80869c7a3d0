#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "AnswerIndex.h"
#include "BankTsv.h"
#include "QuestionBank.h"
#include "support/Gbk.h"
#include "support/ScratchDir.h"

namespace quorvane::services {
namespace {

using test::G;

TEST(BankTsv, ReadsGoodLinesAndNamesTheBadOnes) {
    std::istringstream tsv(
        "问题一？\t答案一\n"      // 1
        "\n"                      // 2: skipped
        "没有制表符\n"            // 3
        "多\t个\t制表符\n"        // 4
        "\t没有问题\n"            // 5
        "有 空格\t答案\n"         // 6
        "ascii?\t答案\n"          // 7
        "\xFF\xFE\t答案\n"        // 8: not UTF-8
        "한국어\t答案\n"          // 9: GBK lacks it
        "问题二？\t答案二\r\n");  // 10: CR LF line end
    const TsvImport read = ReadBankTsv(tsv);
    EXPECT_EQ(read.entries,
              (std::vector<BankEntry>{{G("问题一？"), G("答案一")}, {G("问题二？"), G("答案二")}}));
    std::vector<std::size_t> lines;
    for (const RejectedLine& rejected : read.rejected) {
        lines.push_back(rejected.lineNumber);
        EXPECT_FALSE(rejected.reason.empty());
    }
    EXPECT_EQ(lines, (std::vector<std::size_t>{3, 4, 5, 6, 7, 8, 9}));
}

TEST(BankTsv, WritesWhatItReads) {
    const std::vector<BankEntry> entries = {{G("问题？"), G("答案一")}, {G("问题？"), G("答案二")}};
    std::ostringstream written;
    WriteBankTsv(entries, written);
    EXPECT_EQ(written.str(), "问题？\t答案一\n问题？\t答案二\n");
    std::istringstream again(written.str());
    EXPECT_EQ(ReadBankTsv(again).entries, entries);
}

TEST(BankTsv, AnswersEndingInCarriageReturnsComeBackWhole) {
    // Read from "s\tx\r\r\n" and "s\t\r\r\n": the line end takes one CR, the answer keeps the rest.
    for (const std::string answer : {"x\r", "\r", "x\r\r", "x\ry"}) {
        const std::vector<BankEntry> entries = {{"s", answer}};
        std::ostringstream written;
        WriteBankTsv(entries, written);
        std::istringstream again(written.str());
        const TsvImport read = ReadBankTsv(again);
        EXPECT_TRUE(read.rejected.empty()) << written.str();
        EXPECT_EQ(read.entries, entries) << written.str();
    }
}

class QuestionBankTest : public ::testing::Test {
  protected:
    std::string Path() const { return (scratch_ / "bank.sqlite").string(); }

  private:
    test::ScratchDir scratch_;
};

TEST_F(QuestionBankTest, KeepsEntriesInOrderAcrossOpenings) {
    std::string error;
    {
        std::optional<QuestionBank> bank = QuestionBank::Open(Path(), true, error);
        ASSERT_TRUE(bank) << error;
        ASSERT_TRUE(bank->Add({{"q1", "a1"}, {std::string("q\0two", 5), "a2"}}, error)) << error;
        ASSERT_TRUE(bank->Add({{"q1", "a3"}}, error)) << error;
    }
    std::optional<QuestionBank> reopened = QuestionBank::Open(Path(), false, error);
    ASSERT_TRUE(reopened) << error;
    const auto entries = reopened->All(error);
    ASSERT_TRUE(entries) << error;
    EXPECT_EQ(*entries, (std::vector<BankEntry>{
                            {"q1", "a1"}, {std::string("q\0two", 5), "a2"}, {"q1", "a3"}}));
}

TEST_F(QuestionBankTest, RefusesMissingFilesAndFilesThatAreNoBank) {
    std::string error;
    EXPECT_FALSE(QuestionBank::Open(Path(), false, error));
    EXPECT_FALSE(error.empty());

    std::ofstream(Path()) << "not a database";
    error.clear();
    EXPECT_FALSE(QuestionBank::Open(Path(), false, error));
    EXPECT_FALSE(error.empty());
}

TEST(AnswerIndex, RepliesWithCountsAndPairsInRequestOrder) {
    const AnswerIndex index({{"q1", "a1"}, {"q2", "a2"}, {"q2", "b2"}, {"q3", "a3"}});
    EXPECT_EQ(index.QuestionCount(), 3u);
    struct Case {
        std::string request;
        std::string reply;
    };
    const Case cases[] = {
        {"id\r\nq2\r\nunknown\r\nq1\r\n", "3\r\n2\r\nq2\r\na2\r\nq2\r\nb2\r\nq1\r\na1\r\n"},
        {"\r\nq3\r\n", "1\r\n1\r\nq3\r\na3\r\n"},
        {"id\r\nq1", "1\r\n1\r\nq1\r\na1\r\n"},
        {"id\r\n", "0\r\n0\r\n"},
        {"", "0\r\n0\r\n"},
        {"id\r\nq1\r\nq1\r\n", "2\r\n2\r\nq1\r\na1\r\nq1\r\na1\r\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(index.Reply(c.request), c.reply) << c.request;
    }
}

}  // namespace
}  // namespace quorvane::services
