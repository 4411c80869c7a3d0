#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AnswerConnection.h"
#include "BankReloader.h"
#include "MachineCount.h"
#include "UsageLog.h"
#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "support/Gbk.h"
#include "support/ScratchDir.h"
#include "support/WireBytes.h"

namespace quorvane::services {
namespace {

using namespace std::chrono_literals;
using test::G;

class UsageTest : public ::testing::Test {
  protected:
    UsageTest() {
        Expected<void> made = QuestionBank::Open(Path(), true).and_then([](QuestionBank&& bank) {
            return bank.Add({{G("已知的题目"), G("答案")}});
        });
        EXPECT_TRUE(made) << made.error();
    }
    std::string Path() const { return (scratch_ / "bank.sqlite").string(); }
    QuestionBank Bank() const { return std::move(*QuestionBank::Open(Path(), false)); }

    // A clock the test moves by hand.
    std::chrono::system_clock::time_point now_ =
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} + 10h;
    UsageLog::Clock Clock() {
        return [this] { return now_; };
    }

    test::ScratchDir scratch_;
};

// Nothing is written before the hour-long interval is up, so every record
// below reaches the bank only through the stop.
TEST_F(UsageTest, RecordsSurviveAStopAndCountEachMissOnce) {
    const AnswerIndex index(
        {{G("已知的题目"), G("答案")}, {G("卖家可以拒绝七天无理由退货吗"), G("不可以")}}, 0.9);
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), 1h, Clock());
        ASSERT_TRUE(log) << log.error();
        (*log)->Record(index.Answer(G("111\r\n已知的题目\r\n没见过的题目\r\n")));
        now_ += 1h;
        (*log)->Record(
            index.Answer(G("222\r\n没见过的题目\r\n卖家可以拒绝七天无理由退货吗？\r\n")));
    }
    const Expected<std::vector<MissRecord>> misses = Bank().Misses(1);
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
    EXPECT_EQ(Bank().Misses(2)->size(), 1U) << "--min-count";

    // A second run adds to the same records.
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), 1h, Clock());
        ASSERT_TRUE(log);
        (*log)->Record(index.Answer(G("333\r\n没见过的题目\r\n")));
    }
    EXPECT_EQ(Bank().Misses(1)->front().count, 3);

    // Once the bank holds an answer, the question is no longer a miss.
    ASSERT_TRUE(Bank().Add({{G("没见过的题目"), G("新答案")}}));
    EXPECT_EQ(Bank().Misses(1)->size(), 1U);
}

TEST_F(UsageTest, StatisticsArePerDayAndCountMachinesWithoutKeepingThem) {
    const AnswerIndex index(
        {{G("已知的题目"), G("答案")}, {G("卖家可以拒绝七天无理由退货吗"), G("不可以")}}, 0.9);
    const std::string request =
        G("\r\n已知的题目\r\n卖家可以拒绝退货吗七天无理由\r\n卖家可以拒绝七天无理由退货吗？\r\n");
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), 1h, Clock());
        ASSERT_TRUE(log);
        for (const char* machine : {"1001", "1002", "1001", "-77"}) {
            (*log)->Record(index.Answer(machine + request));
        }
        (*log)->Flush();
        now_ += 24h;
        (*log)->Record(index.Answer("1003" + request));
    }
    {
        Expected<std::unique_ptr<UsageLog>> log = UsageLog::Open(Path(), 1h, Clock());
        ASSERT_TRUE(log);
        (*log)->Record(index.Answer("1001" + request));  // seen the day before, new today
        (*log)->Record(index.Answer("1003" + request));  // seen today already
    }
    const auto usage = Bank().Usage("2026-12-14", 7);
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
    EXPECT_EQ(Bank().Usage("2026-12-14", 1)->size(), 1U) << "--days 1 is today only";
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
    Expected<std::string> version = Bank().EntriesVersion();
    ASSERT_TRUE(version);
    LiveBank bank(std::make_shared<const AnswerIndex>(*Bank().All()));
    BankReloader reloader(Path(), std::nullopt, bank, *version, 20ms);
    const std::string request = G("1\r\n新题目\r\n");
    EXPECT_EQ(bank.Current()->Reply(request), G("1\r\n0\r\n"));

    ASSERT_TRUE(Bank().Add({{G("新题目"), G("新答案")}}));
    for (int i = 0; i < 500 && reloader.Reloads() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(reloader.Reloads(), 1);
    EXPECT_EQ(bank.Current()->Reply(request), G("1\r\n1\r\n新题目\r\n新答案\r\n"));

    reloader.RequestReload();
    for (int i = 0; i < 500 && reloader.Reloads() == 1; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(reloader.Reloads(), 2);
}

}  // namespace
}  // namespace quorvane::services
