/*
 * Exercises a question bank from text file to reply: the TSV reader and writer, the SQLite store
 * behind OpenBankStore, and the AnswerIndex that answers requests from a list of entries. Entries
 * are question and answer pairs, and the tests compare whole vectors of them, which pins order and
 * duplicates as well as text. The store tests share a fixture that builds databases with plain
 * SQLite and reads back the raw file, so that a refused or read-only opening can be checked byte
 * for byte. Failures come back as error texts inside Expected, and their wording is part of what
 * is tested.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "AnswerIndex.h"
#include "BankTsv.h"
#include "SqliteBankStore.h"
#include "support/Gbk.h"
#include "support/ScratchDir.h"

namespace quorvane::services {
namespace {

using test::G;

TEST(BankTsv, ReadsGoodLinesAndNamesTheBadOnes) {
    std::istringstream tsv(
        "问题一？\t答案一\n"     // 1
        "\n"                     // 2: skipped
        "没有制表符\n"           // 3
        "多\t个\t制表符\n"       // 4
        "\t没有问题\n"           // 5
        "有 空格\t答案\n"        // 6
        "ascii?\t答案\n"         // 7
        "\xFF\xFE\t答案\n"       // 8: not UTF-8
        "한국어\t答案\n"         // 9: GBK lacks it
        "问题二？\t答案二\r\n"   // 10: CR LF line end
        "问题三？\t\t5\n"        // 11: a miss not filled in: skipped
        "问题四？\t答案四\t7\n"  // 12: a filled-in miss
        "问题五？\t\n");         // 13: no answer: skipped
    const Expected<TsvImport> imported = ReadBankTsv(tsv);
    ASSERT_TRUE(imported) << imported.error();
    const TsvImport& read = *imported;
    EXPECT_EQ(read.entries, (std::vector<BankEntry>{{G("问题一？"), G("答案一")},
                                                    {G("问题二？"), G("答案二")},
                                                    {G("问题四？"), G("答案四")}}));
    EXPECT_EQ(read.withoutAnswer, 2U);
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
    // The same question twice stays two lines in the given order, written as UTF-8 although the
    // entries are GBK.
    EXPECT_EQ(written.str(), "问题？\t答案一\n问题？\t答案二\n");
    std::istringstream again(written.str());
    EXPECT_EQ(ReadBankTsv(again)->entries, entries);
}

TEST(BankTsv, AnswersEndingInCarriageReturnsComeBackWhole) {
    // Read from "s\tx\r\r\n" and "s\t\r\r\n": the line end takes one CR, the answer keeps the rest.
    for (const std::string answer : {"x\r", "\r", "x\r\r", "x\ry"}) {
        // The last answer has its CR in the middle, where it is no part of a line end and must not
        // split the entry.
        const std::vector<BankEntry> entries = {{"s", answer}};
        std::ostringstream written;
        WriteBankTsv(entries, written);
        std::istringstream again(written.str());
        const Expected<TsvImport> read = ReadBankTsv(again);
        ASSERT_TRUE(read);
        EXPECT_TRUE(read->rejected.empty()) << written.str();
        EXPECT_EQ(read->entries, entries) << written.str();
    }
}

class SqliteBankStoreTest : public ::testing::Test {
  protected:
    // Nothing exists at this path until a test makes it. GoogleTest builds a new fixture for each
    // test, so no bank carries over from one to the next.
    std::string Path() const { return (scratch_ / "bank.sqlite").string(); }

    // Makes the file at Path() with `sql`, as another program would.
    void MakeDatabase(const std::string& sql) const {
        // sqlite3_open also accepts a file that is already there, so this can alter a bank the
        // store has made. A failed ASSERT leaves only this helper; the calling test goes on.
        sqlite3* database = nullptr;
        ASSERT_EQ(sqlite3_open(Path().c_str(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        // Closed before the test opens the store, so that no second connection is left on the
        // file.
        sqlite3_close(database);
    }
    std::string Contents() const {
        // Binary mode keeps the bytes as they are on disk; a missing file reads as an empty
        // string.
        std::ifstream file(Path(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }

  private:
    test::ScratchDir scratch_;
};

TEST_F(SqliteBankStoreTest, KeepsEntriesInOrderAcrossOpenings) {
    {
        // The inner scope destroys the store, so the entries checked below must come from the file
        // and not from memory.
        Expected<std::unique_ptr<BankStore>> bank = OpenBankStore(Path(), BankAccess::Create);
        ASSERT_TRUE(bank) << bank.error();
        // The length 5 is given because a plain C string would end at the NUL and leave just "q".
        // It shows that questions are stored by length.
        const Expected<void> first = (*bank)->Add({{"q1", "a1"}, {std::string("q\0two", 5), "a2"}});
        ASSERT_TRUE(first) << first.error();
        // q1 is already in the bank: a second answer is added after the others and does not
        // replace a1.
        ASSERT_TRUE((*bank)->Add({{"q1", "a3"}}));
    }
    Expected<std::unique_ptr<BankStore>> reopened = OpenBankStore(Path(), BankAccess::ReadWrite);
    ASSERT_TRUE(reopened) << reopened.error();
    const Expected<std::vector<BankEntry>> entries = (*reopened)->All();
    ASSERT_TRUE(entries) << entries.error();
    EXPECT_EQ(*entries, (std::vector<BankEntry>{
                            {"q1", "a1"}, {std::string("q\0two", 5), "a2"}, {"q1", "a3"}}));
}

TEST_F(SqliteBankStoreTest, FailuresNameTheFileAndTheCause) {
    // ReadWrite does not create a missing file, unlike Create. The end of the message is SQLite's
    // own text.
    const Expected<std::unique_ptr<BankStore>> missing =
        OpenBankStore(Path(), BankAccess::ReadWrite);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "cannot open " + Path() + ": unable to open database file");

    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // store opens it.
    std::ofstream(Path()) << "not a database";
    const Expected<std::unique_ptr<BankStore>> notABank =
        OpenBankStore(Path(), BankAccess::ReadWrite);
    ASSERT_FALSE(notABank);
    // rfind with position 0 tests for a prefix; the detail after the colon is left open.
    EXPECT_EQ(notABank.error().rfind(Path() + " is not a question bank: ", 0), 0u)
        << notABank.error();

    const Expected<TsvImport> noTsv = ReadBankTsvFile(Path() + ".tsv");
    ASSERT_FALSE(noTsv);
    EXPECT_EQ(noTsv.error(), "cannot read " + Path() + ".tsv: No such file or directory");

    // A folder opens as a file but fails at the first read.
    const std::string folder = std::filesystem::path(Path()).parent_path().string();
    const Expected<TsvImport> unreadable = ReadBankTsvFile(folder);
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error(), folder + ": reading failed at line 1");
}

// Import adds to an empty database or a bank of ours, nothing else; what it
// refuses stays as it was.
TEST_F(SqliteBankStoreTest, ImportRefusesAnotherProgramsDatabaseAndADamagedBank) {
    MakeDatabase("CREATE TABLE people (name TEXT); INSERT INTO people VALUES ('x');");
    const std::string before = Contents();
    const Expected<std::unique_ptr<BankStore>> foreign = OpenBankStore(Path(), BankAccess::Create);
    ASSERT_FALSE(foreign);
    EXPECT_EQ(foreign.error(), Path() +
                                   " is not a question bank: it holds another program's "
                                   "tables (people)");
    EXPECT_EQ(Contents(), before);

    std::filesystem::remove(Path());
    std::vector<BankEntry> entries;
    // Each entry has at least 50 bytes of text, so 3000 of them take over 150,000 bytes. That
    // fills dozens of 4096-byte pages and leaves plenty to damage beyond the first.
    for (int i = 0; i < 3000; ++i) {
        entries.push_back({"question " + std::to_string(i), std::string(40, 'a')});
    }
    // The store lives in a temporary that ends with this statement, so the file is complete and
    // closed before its bytes are changed.
    ASSERT_TRUE(
        OpenBankStore(Path(), BankAccess::Create).and_then([&](std::unique_ptr<BankStore>&& bank) {
            return bank->Add(entries);
        }));
    // Every page but the schema's gets a scrambled header.
    std::string damaged = Contents();
    // Offset 0 is left out because SQLite keeps the file header and the schema's root there: the
    // file still looks like a bank, and the refusal must say "is damaged" and not "is not a
    // question bank". The bound keeps the 200 bytes inside the string.
    for (std::size_t page = 4096; page + 200 < damaged.size(); page += 4096) {
        std::fill_n(damaged.begin() + static_cast<std::ptrdiff_t>(page), 200, '\x5A');
    }
    std::ofstream(Path(), std::ios::binary | std::ios::trunc) << damaged;
    const Expected<std::unique_ptr<BankStore>> broken = OpenBankStore(Path(), BankAccess::Create);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().rfind(Path() + " is damaged: ", 0), 0U) << broken.error();
    EXPECT_EQ(Contents(), damaged);
    // The service reading it names the file too.
    const Expected<std::vector<BankEntry>> read =
        OpenBankStore(Path(), BankAccess::ReadOnly).and_then([](std::unique_ptr<BankStore>&& bank) {
            return bank->All();
        });
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().rfind(Path() + ": ", 0), 0U) << read.error();
}

// A bank from before the usage records, opened only to be read, is read as it
// is: no tables are added, so this works where the file cannot be written.
TEST_F(SqliteBankStoreTest, ReadingABankFromBeforeTheUsageRecordsChangesNothing) {
    // The blobs are the bytes of q1 and a1. No user_version is set, so SQLite reports 0, the same
    // number the newer-release test raises to 99.
    MakeDatabase(
        "CREATE TABLE answers (id INTEGER PRIMARY KEY, question BLOB NOT NULL,"
        " answer BLOB NOT NULL);"
        "INSERT INTO answers(question, answer) VALUES (X'7131', X'6131');");
    const std::string before = Contents();
    Expected<std::unique_ptr<BankStore>> bank = OpenBankStore(Path(), BankAccess::ReadOnly);
    ASSERT_TRUE(bank) << bank.error();
    EXPECT_FALSE((*bank)->Writable());
    EXPECT_EQ(*(*bank)->All(), (std::vector<BankEntry>{{"q1", "a1"}}));
    // Misses and Usage succeed with empty lists on the old schema, while Record and AuditTrail
    // fail, so a caller can tell a missing trail from an empty one.
    EXPECT_TRUE((*bank)->Misses(1)->empty());
    EXPECT_TRUE((*bank)->Usage("2026-12-13", 30)->empty());
    EXPECT_FALSE((*bank)->Record(UsageBatch{}));
    EXPECT_FALSE((*bank)->AuditTrail(0, 5)) << "no audit trail before the upgrade";
    EXPECT_EQ(Contents(), before);

    // Opened to be written, it is upgraded in place and keeps its entries.
    Expected<std::unique_ptr<BankStore>> upgraded = OpenBankStore(Path(), BankAccess::ReadWrite);
    ASSERT_TRUE(upgraded) << upgraded.error();
    EXPECT_EQ(*(*upgraded)->All(), (std::vector<BankEntry>{{"q1", "a1"}}));
    EXPECT_TRUE((*upgraded)->Record(UsageBatch{}));
    EXPECT_TRUE((*upgraded)->Apply({BankChange::Kind::Add, 0, {"q2", "a2"}}, "ann", 1));
    // One entry after one Apply: neither the upgrade nor the empty Record adds to what is
    // returned.
    EXPECT_EQ((*upgraded)->AuditTrail(0, 5)->size(), 1U);
    EXPECT_NE(Contents(), before);
}

// A bank of a schema newer than this release knows is refused whatever the
// access, and left as it is.
TEST_F(SqliteBankStoreTest, ABankFromANewerReleaseIsRefused) {
    // Makes a proper bank and closes it at once, so that the schema number is the one thing wrong
    // with it below.
    ASSERT_TRUE(OpenBankStore(Path(), BankAccess::Create));
    MakeDatabase("PRAGMA user_version = 99");
    const std::string before = Contents();
    for (const BankAccess access :
         {BankAccess::ReadOnly, BankAccess::ReadWrite, BankAccess::Create}) {
        const Expected<std::unique_ptr<BankStore>> bank = OpenBankStore(Path(), access);
        ASSERT_FALSE(bank);
        // The message names the newest schema known, so raising that number means changing the 2
        // here.
        EXPECT_EQ(bank.error(), Path() +
                                    " was made by a newer release (its schema is 99, this "
                                    "release knows up to 2)");
    }
    EXPECT_EQ(Contents(), before);
}

TEST(AnswerIndex, RepliesWithCountsAndPairsInRequestOrder) {
    // q2's answers are apart in the bank: they still come together, in bank order.
    const AnswerIndex index(
        {{"q1", "a1"}, {"q2", "a2"}, {"q3", "a3"}, {"q2", "b2"}, {"q4", ""}, {"q2", "c2\r"}});
    EXPECT_EQ(index.QuestionCount(), 4u);
    EXPECT_EQ(index.EntryCount(), 6u);
    struct Case {
        std::string request;
        std::string reply;
    };
    // A reply starts with the number of questions asked, then the number answered, not the number
    // of pairs. The first case asks three, finds q2 and q1, and so says 3 and 2 above four pairs.
    // The request's first line is never a question, even when empty. A last line without CR LF
    // still counts, a repeated question counts twice, an empty answer counts as answered, and q or
    // q22 does not match q2.
    const Case cases[] = {
        {"id\r\nq2\r\nunknown\r\nq1\r\n",
         "3\r\n2\r\nq2\r\na2\r\nq2\r\nb2\r\nq2\r\nc2\r\r\nq1\r\na1\r\n"},
        {"id\r\nq4\r\nq\r\nq22\r\n", "3\r\n1\r\nq4\r\n\r\n"},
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
