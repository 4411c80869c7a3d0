#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "AnswerConnection.h"
#include "BankReloader.h"
#include "MachineCount.h"
#include "UsageLog.h"
#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "support/Gbk.h"
#include "support/ScratchDir.h"
#include "support/WaitFor.h"
#include "support/WireBytes.h"

namespace quorvane::services {
namespace {

using namespace std::chrono_literals;
using test::G;
using test::WaitFor;

class UsageTest : public ::testing::Test {
  protected:
    UsageTest() {
        Expected<void> made = OpenBankStore(Path(), BankAccess::Create)
                                  .and_then([](std::unique_ptr<BankStore>&& bank) {
                                      return bank->Add({{G("已知的题目"), G("答案")}});
                                  });
        EXPECT_TRUE(made) << made.error();
    }
    std::string Path() const { return (scratch_ / "bank.sqlite").string(); }
    std::unique_ptr<BankStore> Bank() const {
        return std::move(*OpenBankStore(Path(), BankAccess::ReadWrite));
    }

    // A clock the test moves by hand.
    std::chrono::system_clock::time_point now_ =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + 10h;
    // Nothing is written before the hour-long interval is up.
    UsageLogOptions Options() {
        UsageLogOptions options;
        options.interval = 1h;
        options.clock = [this] { return now_; };
        return options;
    }

    test::ScratchDir scratch_;
};

// Runs SQL on the bank through a connection of its own, as another program would.
void ExecuteOn(const std::string& path, const std::string& sql) {
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    char* message = nullptr;
    const int status = sqlite3_exec(database, sql.c_str(), nullptr, nullptr, &message);
    EXPECT_EQ(status, SQLITE_OK) << (message != nullptr ? message : "");
    sqlite3_free(message);
    sqlite3_close(database);
}

// Every usage write fails, as on a full disk, until undone.
void MakeUsageWritesFail(const std::string& path, bool fail) {
    ExecuteOn(path, fail ? "CREATE TRIGGER disk_full BEFORE INSERT ON daily_usage"
                           " BEGIN SELECT RAISE(ABORT, 'database or disk is full'); END"
                         : "DROP TRIGGER disk_full");
}

// The lines a usage log reports, collected across its writer thread.
class Reports {
  public:
    UsageLogOptions::Report Sink() {
        return [this](const std::string& line) {
            const std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> Lines() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// Nothing is written before the hour-long interval is up, so every record
// below reaches the bank only through the stop.
TEST_F(UsageTest, RecordsSurviveAStopAndCountEachMissOnce) {
    const AnswerIndex index(
        {{G("已知的题目"), G("答案")}, {G("卖家可以拒绝七天无理由退货吗"), G("不可以")}}, 0.9);
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), Options());
        ASSERT_TRUE(log) << log.error();
        (*log)->Record(index.Answer(G("111\r\n已知的题目\r\n没见过的题目\r\n")));
        now_ += 1h;
        (*log)->Record(
            index.Answer(G("222\r\n没见过的题目\r\n卖家可以拒绝七天无理由退货吗？\r\n")));
    }
    const Expected<std::vector<MissRecord>> misses = Bank()->Misses(1);
    ASSERT_TRUE(misses) << misses.error();
    ASSERT_EQ(misses->size(), 2U);
    const MissRecord& often = (*misses)[0];
    EXPECT_EQ(often.question, G("没见过的题目"));
    EXPECT_EQ(often.count, 2);
    EXPECT_EQ(often.lastSeen - often.firstSeen, 3600);
    EXPECT_TRUE(often.nearQuestion.empty());
    const MissRecord& near = (*misses)[1];
    EXPECT_EQ(near.question, G("卖家可以拒绝七天无理由退货吗？"));
    EXPECT_EQ(near.nearQuestion, G("卖家可以拒绝七天无理由退货吗"));
    EXPECT_DOUBLE_EQ(near.similarity, 1.0);
    EXPECT_EQ(Bank()->Misses(2)->size(), 1U) << "--min-count";

    // A second run adds to the same records.
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), Options());
        ASSERT_TRUE(log);
        (*log)->Record(index.Answer(G("333\r\n没见过的题目\r\n")));
    }
    EXPECT_EQ(Bank()->Misses(1)->front().count, 3);

    // Once the bank holds an answer, the question is no longer a miss.
    ASSERT_TRUE(Bank()->Add({{G("没见过的题目"), G("新答案")}}));
    EXPECT_EQ(Bank()->Misses(1)->size(), 1U);
}

TEST_F(UsageTest, StatisticsArePerDayAndCountMachinesWithoutKeepingThem) {
    const AnswerIndex index(
        {{G("已知的题目"), G("答案")}, {G("卖家可以拒绝七天无理由退货吗"), G("不可以")}}, 0.9);
    const std::string request =
        G("\r\n已知的题目\r\n卖家可以拒绝退货吗七天无理由\r\n卖家可以拒绝七天无理由退货吗？\r\n");
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), Options());
        ASSERT_TRUE(log);
        for (const char* machine : {"1001", "1002", "1001", "-77"}) {
            (*log)->Record(index.Answer(machine + request));
        }
        (*log)->Flush();
        now_ += 24h;
        (*log)->Record(index.Answer("1003" + request));
    }
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), Options());
        ASSERT_TRUE(log);
        (*log)->Record(index.Answer("1001" + request));  // seen the day before, new today
        (*log)->Record(index.Answer("1003" + request));  // seen today already
    }
    const auto usage = Bank()->Usage("2026-12-14", 7);
    ASSERT_TRUE(usage) << usage.error();
    ASSERT_EQ(usage->size(), 2U);
    EXPECT_EQ((*usage)[0].first, "2026-12-13");
    const DailyUsage& first = (*usage)[0].second;
    EXPECT_EQ(first.requests, 4);
    EXPECT_EQ(first.questions, 12);
    EXPECT_EQ(first.exact, 4);
    EXPECT_EQ(first.near, 4);
    EXPECT_EQ(first.misses, 4);
    EXPECT_EQ(std::llround(MachineCount::FromBytes(first.machineSketch).Estimate()), 3);
    EXPECT_EQ((*usage)[1].first, "2026-12-14");
    EXPECT_EQ((*usage)[1].second.requests, 3);
    EXPECT_EQ(std::llround(MachineCount::FromBytes((*usage)[1].second.machineSketch).Estimate()),
              2);
    EXPECT_EQ(first.machineSketch.find("1001"), std::string::npos) << "no machine number is kept";
    EXPECT_EQ(Bank()->Usage("2026-12-14", 1)->size(), 1U) << "--days 1 is today only";
}

// While the bank cannot be written the counts stay in memory, merged with
// what comes after, and are written once it can be; the failure and the
// recovery are each reported once.
TEST_F(UsageTest, AFailedWriteKeepsItsCountsUntilTheBankCanBeWrittenAgain) {
    const AnswerIndex index({{G("已知的题目"), G("答案")}});
    Reports reports;
    UsageLogOptions options = Options();
    options.interval = 10ms;
    options.longestRetry = 40ms;
    options.report = reports.Sink();
    Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), options);
    ASSERT_TRUE(log) << log.error();

    MakeUsageWritesFail(Path(), true);
    (*log)->Record(index.Answer(G("1\r\n没见过的题目\r\n")));
    ASSERT_TRUE(WaitFor([&] { return !reports.Lines().empty(); }));
    now_ += 1h;
    (*log)->Record(index.Answer(G("2\r\n没见过的题目\r\n另一道题\r\n已知的题目\r\n")));
    std::this_thread::sleep_for(300ms);  // several attempts, each failing
    ASSERT_EQ(reports.Lines().size(), 1U);
    EXPECT_NE(reports.Lines()[0].find("database or disk is full"), std::string::npos)
        << reports.Lines()[0];

    MakeUsageWritesFail(Path(), false);
    ASSERT_TRUE(WaitFor([&] { return reports.Lines().size() >= 2; }));
    EXPECT_EQ(reports.Lines()[1], "usage records written again");
    ASSERT_TRUE((*log)->Close());

    const Expected<std::vector<MissRecord>> misses = Bank()->Misses(1);
    ASSERT_TRUE(misses) << misses.error();
    ASSERT_EQ(misses->size(), 2U);
    EXPECT_EQ((*misses)[0].question, G("没见过的题目"));
    EXPECT_EQ((*misses)[0].count, 2);
    EXPECT_EQ((*misses)[0].lastSeen - (*misses)[0].firstSeen, 3600);
    const auto usage = Bank()->Usage("2026-12-13", 1);
    ASSERT_TRUE(usage);
    ASSERT_EQ(usage->size(), 1U);
    EXPECT_EQ((*usage)[0].second.requests, 2);
    EXPECT_EQ((*usage)[0].second.questions, 4);
    EXPECT_EQ((*usage)[0].second.exact, 1);
    EXPECT_EQ(std::llround(MachineCount::FromBytes((*usage)[0].second.machineSketch).Estimate()),
              2);
    EXPECT_EQ(reports.Lines().size(), 2U);
}

// Past its bound the log holds no more questions, counts what it drops and
// says so; a last write that fails is the caller's to report (the service
// then exits with a failure).
TEST_F(UsageTest, WhatIsDroppedBeyondTheBoundIsCountedAndALastFailureIsTold) {
    const AnswerIndex index({{G("已知的题目"), G("答案")}});
    Reports reports;
    UsageLogOptions options = Options();
    options.maxHeldQuestions = 2;
    options.report = reports.Sink();
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), options);
        ASSERT_TRUE(log) << log.error();
        MakeUsageWritesFail(Path(), true);
        (*log)->Record(index.Answer(G("1\r\n题一\r\n题二\r\n")));
        ASSERT_FALSE((*log)->Flush());
        (*log)->Record(index.Answer(G("1\r\n题三\r\n题一\r\n题四\r\n题三\r\n")));
        EXPECT_EQ((*log)->Dropped(), 3);
        const Expected<void> closed = (*log)->Close();
        ASSERT_FALSE(closed);
        EXPECT_NE(closed.error().find("database or disk is full"), std::string::npos)
            << closed.error();
        EXPECT_NE(closed.error().find("3 more"), std::string::npos) << closed.error();
    }
    MakeUsageWritesFail(Path(), false);
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), options);
        ASSERT_TRUE(log);
        for (const char* question : {"题五", "题六", "题七"}) {
            (*log)->Record(index.Answer("1\r\n" + G(question) + "\r\n"));
        }
        ASSERT_TRUE((*log)->Close());
    }
    EXPECT_EQ(Bank()->Misses(1)->size(), 2U);
    ASSERT_FALSE(reports.Lines().empty());
    EXPECT_NE(reports.Lines().back().find("1 ask(s)"), std::string::npos) << reports.Lines().back();
}

// Many connections ask while the bank is replaced back and forth: every
// reply is wholly the old bank's or wholly the new one's.
TEST_F(UsageTest, AReloadUnderLoadGivesNoMixedReply) {
    constexpr const char* kKey = "test-key";
    auto oldBank = std::make_shared<const AnswerIndex>(
        std::vector<BankEntry>{{G("题一"), G("旧一")}, {G("题二"), G("旧二")}});
    auto newBank = std::make_shared<const AnswerIndex>(
        std::vector<BankEntry>{{G("题一"), G("新一")}, {G("题二"), G("新二")}});
    const std::string request = G("1\r\n题一\r\n题二\r\n");
    const std::string oldReply = oldBank->Reply(request);
    const std::string newReply = newBank->Reply(request);
    LiveBank bank(oldBank);

    std::atomic<bool> stop{false};
    std::atomic<int> wrong{0};
    std::atomic<int> fromOld{0};
    std::atomic<int> fromNew{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 4; ++c) {
        clients.emplace_back([&] {
            AnswerConnection connection(bank, kKey, 1 << 20);
            const std::string tag = "0011";
            while (!stop) {
                std::vector<std::string> wire;
                connection.Feed(
                    test::Chunks(tag, test::Frame(tag, answer::EncipherText(request, kKey))), wire);
                for (const std::string& reply : wire) {
                    answer::ChunkReassembler reassembler;
                    std::vector<answer::ReceivedEntry> entries;
                    reassembler.Feed(reply, entries);
                    const std::string text =
                        answer::DecipherText(entries.at(0).payload, kKey).value_or("");
                    if (text == oldReply) {
                        ++fromOld;
                    } else if (text == newReply) {
                        ++fromNew;
                    } else {
                        ++wrong;
                    }
                }
            }
        });
    }
    // Swapping goes on until both banks have answered plenty, however slowly
    // the clients get going on a busy machine.
    const auto giveUp = std::chrono::steady_clock::now() + 30s;
    for (int swap = 0;
         (fromOld < 500 || fromNew < 500) && std::chrono::steady_clock::now() < giveUp; ++swap) {
        bank.Replace(swap % 2 == 0 ? newBank : oldBank);
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& client : clients) {
        client.join();
    }
    EXPECT_GE(fromOld.load(), 500);
    EXPECT_GE(fromNew.load(), 500);
    EXPECT_EQ(wrong.load(), 0);
}

// An import into the bank while it is being served takes effect without a
// restart; an explicit request (SIGHUP) reloads at once.
TEST_F(UsageTest, AnImportIsPickedUpWithoutARestart) {
    Expected<ServedBank> served = ReadServedBank(Path());
    ASSERT_TRUE(served) << served.error();
    LiveBank bank(std::make_shared<const AnswerIndex>(served->entries));
    BankReloader reloader(std::move(*served), std::nullopt, bank, 20ms);
    const std::string request = G("1\r\n新题目\r\n");
    EXPECT_EQ(bank.Current()->Reply(request), G("1\r\n0\r\n"));

    ASSERT_TRUE(Bank()->Add({{G("新题目"), G("新答案")}}));
    WaitFor([&] { return reloader.Reloads() != 0; }, 5s);
    EXPECT_EQ(reloader.Reloads(), 1);
    EXPECT_EQ(bank.Current()->Reply(request), G("1\r\n1\r\n新题目\r\n新答案\r\n"));

    reloader.RequestReload();
    WaitFor([&] { return reloader.Reloads() != 1; }, 5s);
    EXPECT_EQ(reloader.Reloads(), 2);
}

// Changes that leave the number of entries and the highest id as they were:
// another bank file moved over the served one (here before the first check,
// as soon after the start as it can come), then an answer edited in place by
// another program. Both are picked up, and usage goes on into the file now there.
TEST_F(UsageTest, ABankMovedOverThePathAndAnEditInPlaceArePickedUp) {
    const std::string other = (scratch_ / "other.sqlite").string();
    ASSERT_TRUE(
        OpenBankStore(other, BankAccess::Create).and_then([](std::unique_ptr<BankStore>&& made) {
            return made->Add({{G("已知的题目"), G("换过")}});
        }));
    Expected<ServedBank> served = ReadServedBank(Path());
    ASSERT_TRUE(served) << served.error();
    LiveBank bank(std::make_shared<const AnswerIndex>(served->entries));
    Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), Options());
    ASSERT_TRUE(log) << log.error();
    ASSERT_EQ(std::rename(other.c_str(), Path().c_str()), 0);
    BankReloader reloader(std::move(*served), std::nullopt, bank, 20ms);
    const std::string request = G("1\r\n已知的题目\r\n");

    ASSERT_TRUE(WaitFor([&] { return reloader.Reloads() == 1; }));
    EXPECT_EQ(bank.Current()->Reply(request), G("1\r\n1\r\n已知的题目\r\n换过\r\n"));
    (*log)->Record(bank.Current()->Answer(G("1\r\n没见过的题目\r\n")));
    const Expected<void> flushed = (*log)->Flush();
    ASSERT_TRUE(flushed) << flushed.error();
    EXPECT_EQ(Bank()->Misses(1)->size(), 1U) << "recorded in the bank moved in";

    ExecuteOn(Path(), "UPDATE answers SET answer = X'B8C4B9FD'");  // 改过
    ASSERT_TRUE(WaitFor([&] { return reloader.Reloads() == 2; }));
    EXPECT_EQ(bank.Current()->Reply(request), G("1\r\n1\r\n已知的题目\r\n改过\r\n"));
}

}  // namespace
}  // namespace quorvane::services
