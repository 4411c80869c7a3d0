/*
 * Checks three steps by which an uploaded question file becomes bank changes: splitting a
 * multipart body into fields, reading CSV or TSV bytes into entries and rejected lines, and
 * planning entries against an existing bank. Each test feeds one step literal input, so none
 * relies on another's result.
 */
#include <gtest/gtest.h>

#include "ImportFile.h"
#include "support/Gbk.h"

namespace quorvane::services::admin {
namespace {

using test::G;

TEST(ImportFile, ReadsUtf8AndGbkTsvAndCsvWithTheFilesLineNumbers) {
    const std::string csv =
        "question,answer\r\n"                    // 1: heading
        "问题一？,\"答案，带逗号\"\r\n"          // 2
        "\"问题二？\",\"他说\"\"好\"\"\",7\r\n"  // 3: doubled quotes, a count
        "\"问题\n三？\",答案\r\n"                // 4-5: a line break in a field
        "问题四？\r\n"                           // 6: no answer column
        "问题五？,\r\n"                          // 7: no answer yet: skipped
        "\r\n"                                   // 8
        "有 空格,答案\r\n";                      // 9
    for (const bool gbk : {false, true}) {
        const Expected<TsvImport> read = ReadImportFile(gbk ? G(csv) : csv, true);
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(read->entries, (std::vector<BankEntry>{{G("问题一？"), G("答案，带逗号")},
                                                         {G("问题二？"), G("他说\"好\"")}}))
            << (gbk ? "GBK" : "UTF-8");
        EXPECT_EQ(read->withoutAnswer, 1U);
        std::vector<std::size_t> lines;
        for (const RejectedLine& rejected : read->rejected) {
            lines.push_back(rejected.lineNumber);
        }
        EXPECT_EQ(lines, (std::vector<std::size_t>{4, 6, 9}));
    }
    // The leading byte order mark must be dropped, or the first question would not equal "q1".
    const Expected<TsvImport> tsv = ReadImportFile("\xEF\xBB\xBFq1\ta1\nq2\n", false);
    ASSERT_TRUE(tsv);
    EXPECT_EQ(tsv->entries, (std::vector<BankEntry>{{"q1", "a1"}}));
    ASSERT_EQ(tsv->rejected.size(), 1U);
    EXPECT_EQ(tsv->rejected[0].lineNumber, 2U);

    EXPECT_EQ(ReadImportFile("q\t\x80\xFF\xFE\n", false).error(),
              "the file is neither UTF-8 nor GBK");
    // An unclosed quote fails the whole read, while a missing answer column only rejects its own
    // row.
    EXPECT_EQ(ReadImportFile("q1,a1\n\"q2,a2\n", true).error(),
              "line 2: a quoted field is never closed");
}

TEST(ImportFile, APlanCountsNewChangedAndDuplicateRows) {
    const std::vector<BankEntry> bank = {{"same", "a"}, {"same", "b"}, {"other", "x"}};
    const ImportPlan plan = PlanImport(
        {{"same", "b"}, {"same", "a"}, {"other", "y"}, {"new", "n1"}, {"new", "n1"}, {"new", "n2"}},
        bank);
    // The six rows split into 2 new, 1 changed and 3 duplicate. The changed row is listed in added
    // too, so that holds 3.
    EXPECT_EQ(plan.newRows, 2U);
    EXPECT_EQ(plan.changedQuestions, 1U);
    EXPECT_EQ(plan.duplicateRows, 3U) << "same's two rows, and new's repeated one";
    EXPECT_EQ(plan.replaced, (std::vector<std::string>{"other"}));
    EXPECT_EQ(plan.added, (std::vector<BankEntry>{{"other", "y"}, {"new", "n1"}, {"new", "n2"}}));
}

TEST(ImportFile, MultipartBodiesAreSplitIntoFields) {
    // The line break before a boundary belongs to the boundary, so the file content ends at "end";
    // a line merely starting with two dashes stays content.
    const std::string body =
        "--XyZ\r\nContent-Disposition: form-data; name=\"csrf\"\r\n\r\nabc\r\n"
        "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"bank.csv\"\r\n"
        "Content-Type: text/csv\r\n\r\nq,a\r\n--not the end\r\n"
        "--XyZ--\r\n";
    const auto parts = ParseMultipart("multipart/form-data; boundary=XyZ", body);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->at("csrf").content, "abc");
    EXPECT_EQ(parts->at("file").content, "q,a\r\n--not the end");
    EXPECT_EQ(parts->at("file").fileName, "bank.csv");
    EXPECT_FALSE(ParseMultipart("multipart/form-data", body));
    EXPECT_FALSE(ParseMultipart("multipart/form-data; boundary=XyZ", "--XyZ\r\nno head"));
    EXPECT_FALSE(ParseMultipart("application/x-www-form-urlencoded; boundary=XyZ", body));
}

}  // namespace
}  // namespace quorvane::services::admin
