#include <gtest/gtest.h>

#include "exam/ExamFlow.h"
#include "exam/ExamTexts.h"
#include "support/ExamFixture.h"

namespace quorvane::exam {
namespace {

using namespace control;
using test::ExamFixture;
using test::G;
using test::kResultPage;
using test::PageWithQuestions;

using OpenExamLinkTest = ExamFixture;

// Opening a link drops what belongs to the old exam, namely the lists, the matches and the
// position. It leaves the answer connection alone and keeps the shown answer. The fields are
// filled beforehand so that a reset can be told from a default value.
TEST_F(OpenExamLinkTest, ResetsTheExamAndLoadsTheTypedAddress) {
    state.QuestionList = {"q"};
    state.AnswerBank = {"q", "a"};
    state.QuestionMatches = {{0, 4}};
    state.currentQuestion = 2;
    state.navigationLimit = 3;
    state.pageText = "page";
    view[按钮上一题].enabled = true;
    view[按钮下一题].enabled = true;
    view[图片框提示].visible = true;
    view[编辑框答案].text = "answer";
    view[编辑框地址].text = "https://exam.example:8443/exam/1";

    flow.OpenExamLink();

    EXPECT_TRUE(state.QuestionList.empty());
    EXPECT_TRUE(state.AnswerBank.empty());
    EXPECT_TRUE(state.QuestionMatches.empty());
    EXPECT_EQ(state.currentQuestion, 0);
    // The limit and the page text outlive the opening; a later reply replaces the one and a later
    // page read the other.
    EXPECT_EQ(state.navigationLimit, 3);
    EXPECT_EQ(state.pageText, "page");
    EXPECT_FALSE(view[图片框提示].visible);
    EXPECT_FALSE(view[按钮上一题].enabled);
    EXPECT_FALSE(view[按钮下一题].enabled);
    EXPECT_EQ(view[编辑框答案].text, "answer");
    EXPECT_EQ(browser.loadedAddresses,
              std::vector<std::string>{"https://exam.example:8443/exam/1"});
    EXPECT_EQ(connections.answerDisconnects, 0);
}

// The address is not checked on the way: an empty box still leads to a load.
TEST_F(OpenExamLinkTest, AnEmptyAddressBoxLoadsTheEmptyAddress) {
    flow.OpenExamLink();
    EXPECT_EQ(browser.loadedAddresses, std::vector<std::string>{""});
}

using DocumentReadyTest = ExamFixture;

// Each ready document overwrites the address, a frame's as well, and the result page tests below
// build on this.
TEST_F(DocumentReadyTest, KeepsTheAddressOfTheLastCompletedDocument) {
    browser.readyAddress = "https://exam.example:8443/exam/1";
    flow.OnDocumentReady();
    browser.readyAddress = "https://exam.example:8443/frame";
    flow.OnDocumentReady();
    EXPECT_EQ(state.currentAddress, "https://exam.example:8443/frame");
}

using PageProgressTest = ExamFixture;

TEST_F(PageProgressTest, OffersInitializeOnlyAtOneHundredWithQuestions) {
    struct Case {
        int percent;
        bool questions;
        bool initializeOffered;
    };
    const Case cases[] = {
        {100, true, true}, {100, false, false}, {99, true, false}, {0, true, false}};
    for (const Case& c : cases) {
        // Starts from the opposite of the expected value, so a pass shows that the report itself
        // set the button, also in the rows that withdraw it.
        view[按钮初始化].enabled = !c.initializeOffered;
        view[按钮上一题].enabled = true;
        view[按钮下一题].enabled = true;
        view[图片框提示].visible = false;
        view[编辑框答案].text = "before";
        browser.innerText = c.questions ? PageWithQuestions(2) : G("没有题目\r\n");

        Progress(c.percent);

        SCOPED_TRACE(c.percent);
        EXPECT_EQ(view[按钮初始化].enabled, c.initializeOffered);
        EXPECT_EQ(view[图片框提示].visible, c.initializeOffered);
        // Offering Initialize switches the navigation buttons off; the other rows leave them
        // enabled, as set above.
        EXPECT_EQ(view[按钮下一题].enabled, !c.initializeOffered);
        EXPECT_EQ(view[按钮上一题].enabled, !c.initializeOffered);
        EXPECT_EQ(view[编辑框答案].text, c.initializeOffered ? texts::UsageText() : "before");
        // Matches are taken at any progress: the row with 99 percent stores two of them although
        // Initialize is not offered.
        EXPECT_EQ(state.QuestionMatches.size(), c.questions ? 2u : 0u);
    }
    EXPECT_EQ(view[图片框提示].left, view[按钮初始化].left);
}

TEST_F(PageProgressTest, TheUsageTextEndsWithTheTipAndNoLineEnd) {
    const std::string tip =
        G("温馨提示：如果出现‘淘宝滑动条’无法滑动的情况，请最大化窗口，刷新就可以滑动了");
    const std::string& usage = texts::UsageText();
    // The last occurrence starts exactly one tip length before the end, so nothing can follow it,
    // not even a line end.
    EXPECT_EQ(usage.rfind(tip), usage.size() - tip.size());
    EXPECT_EQ(usage.find(G("使用方法：\r\n1.")), 0u);
    EXPECT_NE(usage.find(G("\r\n6.进去后点击（初始化按钮）\r\n")), std::string::npos);
}

// Events that arrive while the page is read wait for the read's result, and
// are then handled in the order they came, each starting from what the one
// before left: a report of an emptied page after a read of questions leaves
// no questions, whatever the order the reads are answered in.
TEST_F(PageProgressTest, EventsDuringAReadAreHandledAfterItInOrder) {
    browser.innerText = PageWithQuestions(3);
    // Calls the flow directly, which leaves the read pending until AnswerRead; after the Progress
    // helper the tests can check the outcome at once.
    flow.OnPageProgress(100);
    EXPECT_FALSE(view[按钮初始化].enabled) << "nothing decided before the page answers";

    // Three events now wait behind the read for 100: the report of 60, the ready document and the
    // reply.
    flow.OnPageProgress(60);
    browser.readyAddress = kResultPage;
    flow.OnDocumentReady();
    flow.ApplyAnswerReply("2\r\n1\r\nq\r\na\r\n");
    EXPECT_TRUE(state.currentAddress.empty()) << "the ready event waits too";
    EXPECT_TRUE(state.AnswerBank.empty()) << "so does the reply";

    // Answering the first read finishes the report of 100 and starts the read for 60, so the two
    // events behind that one go on waiting.
    ASSERT_TRUE(browser.AnswerRead());
    EXPECT_EQ(state.QuestionMatches.size(), 3u);
    EXPECT_TRUE(view[按钮初始化].enabled) << "the first report, handled alone";
    EXPECT_TRUE(state.currentAddress.empty()) << "the next report reads; the rest waits";

    // Set before the second answer, so the report of 60 finds no questions. That answer then frees
    // the rest of the queue, because neither remaining event needs a read.
    browser.innerText = G("成绩\r\n");
    ASSERT_TRUE(browser.AnswerRead());
    EXPECT_FALSE(view[按钮初始化].enabled) << "60 withdraws Initialize";
    EXPECT_EQ(state.currentAddress, kResultPage) << "then the ready event";
    EXPECT_EQ(state.AnswerBank, (std::vector<std::string>{"q", "a"})) << "then the reply";
    EXPECT_FALSE(browser.AnswerRead()) << "no read is left";
}

TEST_F(PageProgressTest, AReadThatOutlivesThePageOrTheFlowEndsWithoutEffect) {
    // The browser fails a read whose page went (a new document, no answer in
    // time): nothing is decided on it, and the finished report comes again.
    browser.innerText = PageWithQuestions(3);
    Progress(100);
    browser.innerText = std::nullopt;
    Progress(100);
    EXPECT_EQ(browser.finishedRepeats, 1);
    EXPECT_EQ(state.QuestionMatches.size(), 3u);

    // A flow gone before its read completes: the late result touches nothing.
    test::FakeExamBrowser page;
    {
        // Shares the state and the view with the fixture but reads from its own browser. If the
        // late result had an effect, the three matches would drop to none or the view would log a
        // change.
        ExamFlow gone(state, view, page, connections, connections, kResultPage, 1);
        page.innerText = G("没有题目\r\n");
        gone.OnPageProgress(100);
    }
    // Removes what was logged before, so an entry found afterwards could come from the late read
    // alone.
    view.log.clear();
    ASSERT_TRUE(page.AnswerRead());
    EXPECT_EQ(state.QuestionMatches.size(), 3u);
    EXPECT_TRUE(view.log.empty());
}

// A failed read keeps the text and the matches of the last good one. At 100 Initialize stays
// offered and a repeat is requested; at 70 it is withdrawn without a repeat, since below 100 the
// page's content does not decide it. The count of repeats therefore goes 0, 1, 1, 1.
TEST_F(PageProgressTest, AnUnreadPageIsNotAPageWithoutQuestions) {
    // Ready on an exam page; then reports whose read fails (no answer in time).
    browser.innerText = PageWithQuestions(3);
    Progress(100);
    EXPECT_EQ(state.pageReadFailure, "");
    EXPECT_EQ(browser.finishedRepeats, 0);
    const std::string pageText = state.pageText;
    browser.innerText = std::nullopt;

    Progress(100);
    EXPECT_EQ(browser.finishedRepeats, 1) << "the browser is asked to report again";
    EXPECT_EQ(state.pageReadFailure, "the page gave no answer in time") << "kept to explain it";
    EXPECT_EQ(state.pageText, pageText);
    EXPECT_EQ(state.QuestionMatches.size(), 3u);
    EXPECT_TRUE(view[按钮初始化].enabled) << "still Ready";
    EXPECT_TRUE(view[图片框提示].visible);

    Progress(70);
    EXPECT_EQ(browser.finishedRepeats, 1) << "decided without the page: nothing to report again";
    EXPECT_FALSE(view[按钮初始化].enabled) << "loading again, whatever the page holds";
    EXPECT_EQ(state.QuestionMatches.size(), 3u);

    browser.innerText = PageWithQuestions(3);
    Progress(100);
    EXPECT_EQ(browser.finishedRepeats, 1);
    EXPECT_TRUE(view[按钮初始化].enabled) << "the report made again finds the questions";
}

// The address alone decides here, so a failed read needs no repeat, unlike the same failure on an
// exam page.
TEST_F(PageProgressTest, TheResultPageClosesTheExamEvenUnread) {
    browser.readyAddress = kResultPage;
    flow.OnDocumentReady();
    browser.innerText = std::nullopt;
    Progress(100);
    EXPECT_EQ(browser.finishedRepeats, 0) << "nothing to report again";
    EXPECT_EQ(view[编辑框答案].text, texts::ExamFinished());
    EXPECT_FALSE(view[按钮初始化].enabled);
}

using ResultPageTest = ExamFixture;

TEST_F(ResultPageTest, TheAddressIsBuiltFromTheExamHost) {
    EXPECT_EQ(ResultPageAddress(test::kExamHost), kResultPage);
}

TEST_F(ResultPageTest, OnlyTheExactAddressClosesTheExam) {
    const std::string base = kResultPage;
    struct Case {
        std::string address;
        bool closes;
    };
    // The comparison is exact: a query, a fragment, another scheme or a capital letter makes it a
    // different address.
    const Case cases[] = {
        {base, true},
        {base + "?a=1", false},
        {base + "#top", false},
        {"http://exam.example:8443/exam/p/result.htm", false},
        {"https://exam.example:8443/exam/p/Result.htm", false},
        {"", false},
    };
    for (const Case& c : cases) {
        view[按钮初始化].enabled = true;
        view[编辑框答案].text = "before";
        state.currentAddress = c.address;
        // The page holds a question in every row, so an address that does not close the exam leads
        // to the usage text, and the two outcomes cannot be confused.
        browser.innerText = PageWithQuestions(1);
        Progress(100);
        SCOPED_TRACE(c.address);
        EXPECT_EQ(view[编辑框答案].text, c.closes ? texts::ExamFinished() : texts::UsageText());
        EXPECT_EQ(view[按钮初始化].enabled, !c.closes);
    }
}

TEST_F(ResultPageTest, ClosingDisablesEveryExamButtonAndHidesTheTip) {
    for (auto button : {按钮初始化, 按钮上一题, 按钮下一题, 按钮搜索答案}) {
        view[button].enabled = true;
    }
    view[图片框提示].visible = true;
    state.currentAddress = kResultPage;
    state.AnswerBank = {"q", "a"};
    state.navigationLimit = 5;
    browser.innerText = PageWithQuestions(1);

    // Half-loaded is enough: on the result address the exam closes without waiting for 100.
    Progress(50);

    for (auto button : {按钮初始化, 按钮上一题, 按钮下一题, 按钮搜索答案}) {
        EXPECT_FALSE(view[button].enabled) << button;
    }
    EXPECT_FALSE(view[图片框提示].visible);
    // The page text holds one question, yet no match is kept; the bank and the limit from the
    // reply stay.
    EXPECT_TRUE(state.QuestionMatches.empty());
    EXPECT_EQ(state.AnswerBank.size(), 2u);
    EXPECT_EQ(state.navigationLimit, 5);
    EXPECT_EQ(view[编辑框答案].text, texts::ExamFinished());

    // Emptied so that the text can come back only if the second event writes it again.
    view[编辑框答案].text = "";
    Progress(100);  // every further event closes again
    EXPECT_EQ(view[编辑框答案].text, texts::ExamFinished());
}

// The same page text is reported twice. The first time no document is ready, so the address is
// still empty and the page is merely one without questions.
TEST_F(ResultPageTest, ProgressBeforeTheResultDocumentIsReadyDoesNotClose) {
    browser.innerText = G("成绩\r\n");
    Progress(100);
    EXPECT_NE(view[编辑框答案].text, texts::ExamFinished());

    browser.readyAddress = kResultPage;
    flow.OnDocumentReady();
    Progress(100);
    EXPECT_EQ(view[编辑框答案].text, texts::ExamFinished());
}

// The later frame address replaces the result address, so the report at 100 finds no match with
// it.
TEST_F(ResultPageTest, AFrameCompletingLastKeepsTheExamOpen) {
    browser.readyAddress = kResultPage;
    flow.OnDocumentReady();
    browser.readyAddress = "https://exam.example:8443/exam/p/frame.htm";
    flow.OnDocumentReady();
    browser.innerText = G("成绩\r\n");
    Progress(100);
    EXPECT_NE(view[编辑框答案].text, texts::ExamFinished());
}

using InitializeTest = ExamFixture;

TEST_F(InitializeTest, NineQuestionsAreSentAndEightAreNot) {
    // Nine has to come last: the checks after the loop read the request left by the final round.
    // Eight questions send nothing and leave Initialize enabled, while nine send one request and
    // disable it.
    for (int count : {8, 9}) {
        connections.requests.clear();
        browser.innerText = PageWithQuestions(count);
        Progress(100);
        view[编辑框答案].text = "usage";

        Initialize();

        SCOPED_TRACE(count);
        EXPECT_EQ(state.QuestionList.size(), static_cast<std::size_t>(count));
        EXPECT_EQ(view[编辑框答案].text, "");
        EXPECT_EQ(connections.requests.size(), count == 9 ? 1u : 0u);
        EXPECT_EQ(view[按钮初始化].enabled, count == 8);
        EXPECT_TRUE(view[图片框提示].visible);
    }
    // The request holds the cleaned questions, without their printed numbers, and a CR LF after
    // each one, the last included.
    std::string expected;
    for (int n = 1; n <= 9; ++n) {
        expected += G("题") + std::to_string(n) + "\r\n";
    }
    ASSERT_EQ(connections.requests.size(), 1u);
    EXPECT_EQ(connections.requests[0].questions, expected);
    EXPECT_EQ(connections.requests[0].identifier, "");
}

// The list is rebuilt from the matches rather than appended to, so two presses leave 10 entries
// and not 20, and both requests carry the same text.
TEST_F(InitializeTest, EveryPressBuildsTheListAfresh) {
    browser.innerText = PageWithQuestions(10);
    Progress(100);
    Initialize();
    Initialize();
    ASSERT_EQ(state.QuestionList.size(), 10u);
    EXPECT_EQ(state.QuestionList[0], G("题1"));
    EXPECT_EQ(connections.requests.size(), 2u);
    EXPECT_EQ(connections.requests[0].questions, connections.requests[1].questions);
}

// A failed attempt changes the label's text but does not bring the hidden label up; a successful
// one does both. The connection is tried again on each press.
TEST_F(InitializeTest, TheStatusLabelShowsTheConnectionAttempt) {
    view[透明标签连接状态].visible = false;
    connections.connectSucceeds = false;
    Initialize();
    EXPECT_EQ(view[透明标签连接状态].text, texts::NotConnected());
    EXPECT_FALSE(view[透明标签连接状态].visible);

    connections.connectSucceeds = true;
    Initialize();
    EXPECT_EQ(view[透明标签连接状态].text, texts::Connected());
    EXPECT_TRUE(view[透明标签连接状态].visible);
    EXPECT_EQ(connections.connects, 2);
}

// The mark-up is read before a connection is tried, so a failed read ends the press early: no
// connect, no request, the earlier mark-up kept and the answer box not yet emptied.
TEST_F(InitializeTest, AnUnreadableMarkupSendsNothingAndOffersInitializeAgain) {
    browser.innerText = PageWithQuestions(10);
    Progress(100);
    view[编辑框答案].text = "usage";
    state.pageMarkup = "earlier";
    browser.outerHtml = std::nullopt;

    Initialize();

    EXPECT_TRUE(connections.requests.empty());
    EXPECT_EQ(connections.connects, 0);
    EXPECT_EQ(state.pageMarkup, "earlier");
    EXPECT_FALSE(state.pageReadFailure.empty());
    EXPECT_TRUE(view[按钮初始化].enabled);
    EXPECT_TRUE(view[图片框提示].visible);
    EXPECT_EQ(view[编辑框答案].text, "usage");
}

// With no page read since the opening there are no matches, so the list stays below the nine
// questions a request needs and Initialize can be pressed again.
TEST_F(InitializeTest, AFreshlyOpenedExamSendsNothing) {
    flow.OpenExamLink();
    Initialize();
    EXPECT_TRUE(state.QuestionList.empty());
    EXPECT_TRUE(connections.requests.empty());
    EXPECT_TRUE(view[按钮初始化].enabled);
}

}  // namespace
}  // namespace quorvane::exam

namespace quorvane::exam {
namespace {

using namespace control;
using AnswerReplyTest = test::ExamFixture;

// The position is not fitted to the new limit: it stays at 4 although the reply allows 2.
TEST_F(AnswerReplyTest, ALaterReplyKeepsThePositionAndReplacesTheBank) {
    state.currentQuestion = 4;
    state.AnswerBank = {"old", "bank"};
    flow.ApplyAnswerReply("2\r\n1\r\nq\r\na\r\n");
    EXPECT_EQ(state.currentQuestion, 4);
    EXPECT_EQ(state.navigationLimit, 2);
    EXPECT_EQ(state.AnswerBank, (std::vector<std::string>{"q", "a"}));
}

TEST_F(AnswerReplyTest, TextWithoutBothHeaderNumbersCountsAsNoReply) {
    // The rows are no text, a single line, an empty first header and an empty second header.
    for (const char* text : {"", "7", "\r\n1\r\nq\r\na", "7\r\n\r\nq\r\na"}) {
        state.AnswerBank = {"q", "a"};
        state.navigationLimit = 3;
        view[编辑框答案].text = "shown";
        // Cleared after the text is set, so an empty log proves that the rejected reply wrote to
        // no control.
        view.log.clear();
        flow.ApplyAnswerReply(text);
        EXPECT_EQ(state.AnswerBank, (std::vector<std::string>{"q", "a"})) << text;
        EXPECT_EQ(state.navigationLimit, 3) << text;
        EXPECT_TRUE(view.log.empty()) << text;
    }
}

}  // namespace
}  // namespace quorvane::exam
