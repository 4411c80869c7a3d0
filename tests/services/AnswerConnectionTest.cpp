#include <gtest/gtest.h>

#include "AnswerConnection.h"
#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "support/Gbk.h"
#include "support/WireBytes.h"

namespace quorvane::services {
namespace {

using test::G;

constexpr const char* kKey = "test-key";

class AnswerConnectionTest : public ::testing::Test {
  protected:
    std::string Request(std::string_view tag, std::string_view text) const {
        return test::Chunks(tag, test::Frame(tag, answer::EncipherText(text, kKey)));
    }
    // The deciphered replies carried by `wire`.
    static std::vector<std::string> Replies(const std::vector<std::string>& wire) {
        std::vector<std::string> texts;
        for (const std::string& reply : wire) {
            answer::ChunkReassembler reassembler;
            std::vector<answer::ReceivedEntry> entries;
            reassembler.Feed(reply, entries);
            for (const answer::ReceivedEntry& entry : entries) {
                texts.push_back(answer::DecipherText(entry.payload, kKey).value_or("(no payload)"));
            }
        }
        return texts;
    }

    const LiveBank bank_{std::make_shared<const AnswerIndex>(
        std::vector<BankEntry>{{G("问题一"), G("答案一")}, {G("问题二"), G("答案二")}})};
};

TEST_F(AnswerConnectionTest, AStreamCutAnywhereGetsTheSameRepliesInOrder) {
    const std::string stream =
        Request("0011", "7\r\n" + G("问题二\r\n")) + Request("0012", "7\r\n" + G("问题一\r\n"));
    const std::vector<std::string> expected = {"1\r\n1\r\n" + G("问题二\r\n答案二\r\n"),
                                               "1\r\n1\r\n" + G("问题一\r\n答案一\r\n")};
    for (std::size_t cut = 1; cut <= stream.size(); cut += 7) {
        AnswerConnection connection(bank_, kKey, 1 << 20);
        std::vector<std::string> replies;
        for (std::size_t offset = 0; offset < stream.size(); offset += cut) {
            ASSERT_TRUE(connection.Feed(std::string_view(stream).substr(offset, cut), replies));
        }
        EXPECT_EQ(Replies(replies), expected) << "reads of " << cut << " bytes";
        EXPECT_EQ(connection.HeldBytes(), 0u);
    }
}

TEST_F(AnswerConnectionTest, ClosesOnACloseNoticeOrABadFrameAndStaysClosed) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"close notice", test::Chunk("0011", 20, 0, "<Msg0011>0</Msg0011>")},
        {"bad magic", std::string(40, 'Z')},
        {"longer than the cap", test::Chunk("0011", 5000, 0, std::string(10, 'x'))},
    };
    for (const Case& c : cases) {
        AnswerConnection connection(bank_, kKey, 1000);
        std::vector<std::string> replies;
        EXPECT_FALSE(connection.Feed(c.bytes, replies)) << c.name;
        EXPECT_FALSE(connection.Feed(Request("0012", "7\r\n" + G("问题一\r\n")), replies))
            << c.name;
        EXPECT_TRUE(replies.empty()) << c.name;
    }
}

TEST_F(AnswerConnectionTest, HoldsTheUnfinishedRequestUntilReleased) {
    const std::string wire = test::Chunks("0011", test::Frame("0011", std::string(30000, 'q')));
    AnswerConnection connection(bank_, kKey, 1 << 20);
    std::vector<std::string> replies;
    ASSERT_TRUE(connection.Feed(std::string_view(wire).substr(0, 25000), replies));
    EXPECT_GE(connection.HeldBytes(), 24000u);
    connection.Release();
    EXPECT_EQ(connection.HeldBytes(), 0u);
    EXPECT_FALSE(connection.Feed(std::string_view(wire).substr(25000), replies));
}

}  // namespace
}  // namespace quorvane::services
