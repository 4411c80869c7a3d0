// The whole answer road against a service stand-in on loopback: Initialize,
// the enciphered request, the reply through the dispatcher, then Next.
#include <gtest/gtest.h>

#include "answer/AnswerExchange.h"
#include "answer/PayloadCipher.h"
#include "answer/QueueDispatcher.h"
#include "exam/ExamTexts.h"
#include "support/ExamFixture.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

namespace quorvane::answer {
namespace {

using namespace exam::control;
using namespace std::chrono_literals;
using test::G;

constexpr const char* kKey = "mtw264053";

// Joins an AnswerExchange and an ExamFlow to a fake page, view and version channel, with a
// LoopbackPeer as the service. Tests let page reads finish with AnswerReads and let replies in
// with Pump, so they decide when each step happens.
class AnswerRoadTest : public ::testing::Test {
  protected:
    // Reads one message from the client as the service would: chunk headers,
    // then the frame head, then the payload, deciphered.
    std::string ReadRequest() {
        std::string frame;
        // Negative means not yet known, so at least one chunk header is read.
        std::int64_t frameLength = -1;
        while (frameLength < 0 || static_cast<std::int64_t>(frame.size()) < frameLength) {
            // A header is 20 bytes: four of magic, four of tag, then three little-endian 4-byte
            // fields, namely frame length at 8, chunk index at 12 and data length at 16.
            const std::string header = service.Read(20);
            if (header.size() != 20) {
                return "<no request>";
            }
            auto byteAt = [&](std::size_t at) {
                return static_cast<std::size_t>(static_cast<std::uint8_t>(header[at]));
            };
            // The three low bytes suffice for frames under 16 MiB: bytes 232, 3, 0 give 232 + 3 *
            // 256 = 1000.
            frameLength =
                static_cast<std::int64_t>(byteAt(8) | byteAt(9) << 8U | byteAt(10) << 16U);
            const std::size_t dataLength = byteAt(16) | byteAt(17) << 8U;
            frame += service.Read(dataLength);
        }
        // The opening tag has a '>' too, so the search starts from the close tag. In
        // "<Msg0501>3</Msg0501>abc" the last '>' of the head is at 19, and the payload starts at
        // 20.
        const std::size_t headEnd = frame.find('>', frame.find("</Msg")) + 1;
        return PayloadCipher::decrypt(frame.substr(headEnd), kKey, CipherMode::Stream);
    }

    // Enciphers, frames, then cuts into chunks: the steps of ReadRequest in reverse.
    void Reply(const std::string& text, std::string_view tag = "0501") {
        service.Write(test::Chunks(
            tag, test::Frame(tag, PayloadCipher::encrypt(text, kKey, CipherMode::Stream))));
    }

    // A page ready for Initialize with `count` questions "题N".
    void ReadyPage(int count, std::string markup = G("<a target=_top>考试</A>！")) {
        browser.innerText = test::PageWithQuestions(count);
        browser.outerHtml = std::move(markup);
        // The page's texts must be set before this, as AnswerReads then answers the read with
        // them.
        flow.OnPageProgress(100);
        browser.AnswerReads();
    }

    // A press of Initialize, with the page's answer to its read.
    void Initialize() {
        flow.InitializeExam();
        browser.AnswerReads();
    }

    test::LoopbackPeer service;
    QueueDispatcher dispatcher;
    exam::ExamState state;
    test::FakeExamView view;
    test::FakeExamBrowser browser;
    test::FakeConnections versionCheck;
    // The exchange and the flow need each other. The lambda names flow before it is constructed,
    // which works because it runs only once a reply is pumped.
    AnswerExchange exchange{
        {"127.0.0.1", kKey, service.port(), {std::chrono::milliseconds(10), 21}},
        dispatcher,
        [this](const std::string& text) { flow.ApplyAnswerReply(text); }};
    // Declared last, so it is destroyed first, while the objects it was given still exist. The 77
    // is the identifier expected on the request's first line.
    exam::ExamFlow flow{
        state, view, browser, exchange, versionCheck, exam::ResultPageAddress(test::kExamHost), 77};
};

TEST_F(AnswerRoadTest, InitializeReplyAndNext) {
    // Hidden beforehand, so that the visibility check further down can only pass if the reply
    // shows it.
    view[按钮搜索答案].visible = false;
    ReadyPage(10);
    Initialize();
    ASSERT_TRUE(service.Accept());
    EXPECT_EQ(view[透明标签连接状态].text, exam::texts::Connected());

    std::string expected = "77\r\n";
    for (int n = 1; n <= 10; ++n) {
        expected += G("题") + std::to_string(n) + "\r\n";
    }
    EXPECT_EQ(ReadRequest(), expected);

    // The first line becomes navigationLimit. After the second, question and answer lines
    // alternate: three pairs, hence the six AnswerBank entries.
    Reply("3\r\n2\r\n" + G("题1\r\n答案A\r\n题2\r\n答案B\r\n题1\r\n答案C"));
    ASSERT_EQ(dispatcher.Pump(1), 1);
    EXPECT_EQ(state.navigationLimit, 3);
    EXPECT_EQ(state.AnswerBank.size(), 6u);
    EXPECT_FALSE(view[按钮初始化].enabled);
    EXPECT_TRUE(view[按钮下一题].enabled);
    EXPECT_TRUE(view[按钮搜索答案].visible);
    EXPECT_TRUE(view[按钮搜索答案].enabled);
    EXPECT_EQ(view[图片框提示].left, view[按钮下一题].left);
    EXPECT_EQ(view[编辑框答案].text, exam::texts::StartAnswering());

    flow.ShowNextQuestion();
    // 题1 stands twice in the bank, so both answers are listed with a count; 题2 has one answer and
    // gets no count line.
    EXPECT_EQ(view[编辑框答案].text,
              G("第1题：题1\r\n答案A\r\n答案C\r\n\r\n此题查询到2个答案，请按需选择"));

    // The service hangs up: the close notice leaves the bank and the box alone.
    service.CloseConnection();
    ASSERT_EQ(dispatcher.Pump(1), 1);
    EXPECT_EQ(state.AnswerBank.size(), 6u);
    EXPECT_EQ(state.navigationLimit, 3);
    EXPECT_EQ(view[编辑框答案].text,
              G("第1题：题1\r\n答案A\r\n答案C\r\n\r\n此题查询到2个答案，请按需选择"));
    flow.ShowNextQuestion();
    EXPECT_EQ(view[编辑框答案].text, G("第2题：题2\r\n答案B\r\n"));
}

// The markup has no link, so 77 is not sent, but its line stays and the request opens with a bare
// line break.
TEST_F(AnswerRoadTest, WithoutTheLinkTheFirstLineIsEmpty) {
    ReadyPage(9, "<html>no link</html>");
    Initialize();
    ASSERT_TRUE(service.Accept());
    EXPECT_EQ(ReadRequest().substr(0, 2), "\r\n");
    EXPECT_EQ(state.requestIdentifier, "");
}

TEST_F(AnswerRoadTest, AReplyWithNoAnswersOffersInitializeAgain) {
    ReadyPage(9);
    Initialize();
    ASSERT_TRUE(service.Accept());
    ReadRequest();
    // The limit of 5 is taken over even though no answers follow.
    Reply("5\r\n0\r\n");
    ASSERT_EQ(dispatcher.Pump(1), 1);
    EXPECT_EQ(state.navigationLimit, 5);
    EXPECT_TRUE(state.AnswerBank.empty());
    EXPECT_TRUE(view[按钮初始化].enabled);
    EXPECT_TRUE(view[图片框提示].visible);
    EXPECT_EQ(view[图片框提示].left, view[按钮初始化].left);

    service.CloseConnection();  // the close notice on an empty bank offers it again too
    // Turned off by hand, so that only the close notice can turn it on again.
    view[按钮初始化].enabled = false;
    ASSERT_EQ(dispatcher.Pump(1), 1);
    EXPECT_TRUE(view[按钮初始化].enabled);
}

TEST_F(AnswerRoadTest, ASecondPressReusesTheOpenConnection) {
    ReadyPage(9);
    Initialize();
    ASSERT_TRUE(service.Accept());
    ReadRequest();
    Initialize();
    // The label reads NotConnected although the request still goes out, so it does not tell
    // whether a request was sent.
    EXPECT_EQ(view[透明标签连接状态].text, exam::texts::NotConnected());
    EXPECT_NE(ReadRequest(), "<no request>") << "the request travels over the first connection";
}

TEST_F(AnswerRoadTest, ARefusedConnectionSendsNothing) {
    AnswerExchange nowhere{{"127.0.0.1", kKey, test::LoopbackPeer::UnusedPort(), {}},
                           dispatcher,
                           [](const std::string&) {}};
    exam::ExamFlow offline{state, view, browser, nowhere, versionCheck, "", 0};
    browser.innerText = test::PageWithQuestions(9);
    offline.OnPageProgress(100);
    browser.AnswerReads();
    offline.InitializeExam();
    browser.AnswerReads();
    EXPECT_EQ(view[透明标签连接状态].text, exam::texts::NotConnected());
    EXPECT_FALSE(view[按钮初始化].enabled);
    // Waits 100 ms to show that the failed connect puts nothing in the dispatcher.
    EXPECT_EQ(dispatcher.Pump(1, 100ms), 0);
}

}  // namespace
}  // namespace quorvane::answer
