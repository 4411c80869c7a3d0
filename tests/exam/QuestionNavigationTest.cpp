/*
 * Drives the exam flow's Next and Previous steps and checks what the answer box shows, which
 * question is current and when the two connections are closed. A helper first fills the shared
 * state with numbered questions, a bank and a limit; a test then places the current question where
 * its start matters, presses, and reads back the view, the state and the disconnect counters. The
 * cases cover wrapping at the limit, presses that lead nowhere, several answers to one question,
 * and the arrow keys.
 */
#include <gtest/gtest.h>

#include "exam/ExamFlow.h"
#include "support/ExamFixture.h"

namespace quorvane::exam {
namespace {

using namespace control;
using test::G;

class QuestionNavigationTest : public test::ExamFixture {
  protected:
    // The state a reply leaves: `count` questions, a bank, Next enabled.
    void Answering(int count, std::int32_t limit, std::vector<std::string> bank = {}) {
        // The list is rebuilt from nothing, so a test may call this again in a loop.
        // currentQuestion stays as it was, which is why such tests set it themselves.
        state.QuestionList.clear();
        for (int n = 1; n <= count; ++n) {
            state.QuestionList.push_back("q" + std::to_string(n));
        }
        state.AnswerBank = std::move(bank);
        // The limit is independent of the number of questions: a test can set it above the list,
        // as with 2 questions and limit 5, or below it.
        state.navigationLimit = limit;
        view[按钮下一题].enabled = true;
    }

    static std::string Shown(int n) {
        return G("第") + std::to_string(n) + G("题：") + "q" + std::to_string(n) + "\r\n";
    }

    const std::string& AnswerBox() { return view[编辑框答案].text; }
};

TEST_F(QuestionNavigationTest, NextWrapsFromTheLimitToOneAndClosesTheConnections) {
    Answering(3, 3);
    std::vector<std::string> shown;
    std::vector<int> disconnects;
    for (int press = 0; press < 4; ++press) {
        flow.ShowNextQuestion();
        shown.push_back(AnswerBox());
        disconnects.push_back(connections.answerDisconnects);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{Shown(1), Shown(2), Shown(3), Shown(1)}));
    // Read after each press, the counter stays 0 while 1, 2 and 3 are shown; the fourth press
    // finds the current question at the limit, goes back to 1 and disconnects once.
    EXPECT_EQ(disconnects, (std::vector<int>{0, 0, 0, 1}));
    EXPECT_EQ(connections.versionDisconnects, 1);
    EXPECT_EQ(state.currentQuestion, 1);
}

TEST_F(QuestionNavigationTest, PreviousWrapsFromOneToTheLimitAndClosesTheConnections) {
    Answering(3, 3);
    state.currentQuestion = 1;
    // Something for the wrap to clear: the matches must go while the question list keeps its three
    // entries.
    state.QuestionMatches = {{0, 1}};
    flow.ShowPreviousQuestion();
    EXPECT_EQ(AnswerBox(), Shown(3));
    EXPECT_EQ(state.currentQuestion, 3);
    EXPECT_EQ(connections.answerDisconnects, 1);
    EXPECT_EQ(connections.versionDisconnects, 1);
    EXPECT_TRUE(state.QuestionMatches.empty());
    EXPECT_EQ(state.QuestionList.size(), 3u);
}

TEST_F(QuestionNavigationTest, OnlyNextHidesTheTipAndEnablesPrevious) {
    Answering(3, 3);
    view[图片框提示].visible = true;
    flow.ShowNextQuestion();
    flow.ShowPreviousQuestion();
    EXPECT_FALSE(view[图片框提示].visible);
    EXPECT_TRUE(view[按钮上一题].enabled);
    // Next went to 1 and Previous wrapped to 3, yet Previous was enabled once; the lone press
    // below shows that the one came from Next.
    EXPECT_EQ(std::count(view.log.begin(), view.log.end(), "enable 按钮上一题"), 1);

    view.log.clear();
    view[图片框提示].visible = true;
    flow.ShowPreviousQuestion();
    EXPECT_TRUE(view[图片框提示].visible);
    EXPECT_EQ(view.log, (std::vector<std::string>{"set-text 编辑框答案", "append 编辑框答案"}));
}

TEST_F(QuestionNavigationTest, PressesThatCannotMoveOnlyEmptyTheAnswerBox) {
    struct Case {
        std::string name;
        std::int32_t limit;
        std::int32_t current;
        bool next;
        int disconnects;
    };
    // At limit 0 the current question equals the limit, so Next takes the wrapping path and
    // disconnects before it finds nothing to show. At 3 over a limit of 2 there is no wrap, hence
    // no disconnect.
    const Case cases[] = {
        {"Next with limit 0 closes and shows nothing", 0, 0, true, 1},
        {"Previous with limit 0", 0, 0, false, 0},
        {"Next above the limit", 2, 3, true, 0},
        {"Previous above the limit", 2, 3, false, 0},
        {"Previous at 0", 3, 0, false, 0},
    };
    for (const Case& c : cases) {
        Answering(5, c.limit);
        state.currentQuestion = c.current;
        view[编辑框答案].text = "old";
        // The counter would otherwise carry over from the case before.
        connections.answerDisconnects = 0;
        c.next ? flow.ShowNextQuestion() : flow.ShowPreviousQuestion();
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AnswerBox(), "");
        EXPECT_EQ(state.currentQuestion, c.current);
        EXPECT_EQ(connections.answerDisconnects, c.disconnects);
    }
}

TEST_F(QuestionNavigationTest, AStepToAQuestionTheListLacksShowsNothing) {
    Answering(2, 5);
    state.currentQuestion = 2;
    flow.ShowNextQuestion();
    EXPECT_EQ(AnswerBox(), "");
    EXPECT_EQ(state.currentQuestion, 2);

    state.currentQuestion = 1;
    flow.ShowPreviousQuestion();  // wraps to 5, which the list lacks
    EXPECT_EQ(AnswerBox(), "");
    EXPECT_EQ(state.currentQuestion, 1);
    // Going from 1 to 5 is a wrap, so the connection closes even though the current question stays
    // at 1.
    EXPECT_EQ(connections.answerDisconnects, 1);

    Answering(0, 3);  // an exam link was opened while Next was enabled
    state.currentQuestion = 0;
    flow.ShowNextQuestion();
    EXPECT_EQ(AnswerBox(), "");
    EXPECT_EQ(state.currentQuestion, 0);
}

TEST_F(QuestionNavigationTest, ShowsEveryAnswerAndNotesWhenThereAreSeveral) {
    struct Case {
        std::string name;
        std::vector<std::string> bank;
        std::string shown;
    };
    // The bank is a flat list of lines, and the line after one equal to the question counts as its
    // answer. In q1, q1, C the first line yields q1 and the second yields C, which makes two
    // answers and adds the note.
    const Case cases[] = {
        {"an empty bank", {}, Shown(1)},
        {"no matching line", {"q2", "a"}, Shown(1)},
        {"one answer, no note", {"q1", "A"}, Shown(1) + "A\r\n"},
        {"two answers and the note",
         {"q1", "A", "q2", "x", "q1", "B"},
         Shown(1) + "A\r\nB\r\n" + G("\r\n此题查询到2个答案，请按需选择")},
        {"an answer equal to the question counts the next line",
         {"q1", "q1", "C"},
         Shown(1) + "q1\r\nC\r\n" + G("\r\n此题查询到2个答案，请按需选择")},
        {"the question as the last line counts nothing", {"x", "y", "q1"}, Shown(1)},
    };
    for (const Case& c : cases) {
        Answering(1, 1, c.bank);
        state.currentQuestion = 0;
        flow.ShowNextQuestion();
        EXPECT_EQ(AnswerBox(), c.shown) << c.name;
    }
}

TEST_F(QuestionNavigationTest, ArrowKeysFollowTheButtonsEnabledFlags) {
    Answering(3, 3);
    struct Case {
        int key;
        bool previousEnabled;
        bool nextEnabled;
        std::int32_t expected;
    };
    const Case cases[] = {
        {ExamFlow::kVirtualKeyDown, false, true, 3},
        {ExamFlow::kVirtualKeyDown, true, false, 2},
        {ExamFlow::kVirtualKeyUp, true, true, 1},
        {ExamFlow::kVirtualKeyUp, false, true, 2},
        {37, true, true, 2},  // Left is no navigation key
    };
    for (const Case& c : cases) {
        // Starting at 2 of 3 keeps both directions clear of the wrap, so 3 means Down stepped, 1
        // means Up stepped and 2 means the key was ignored. In the cases where a disabled button
        // blocks its key, the other button is enabled, so the wrong flag would show.
        state.currentQuestion = 2;
        view[按钮上一题].enabled = c.previousEnabled;
        view[按钮下一题].enabled = c.nextEnabled;
        flow.HandleNavigationKey(c.key);
        EXPECT_EQ(state.currentQuestion, c.expected) << c.key;
    }
}

}  // namespace
}  // namespace quorvane::exam
