// The navigation handlers of ExamFlow: Next, Previous and the arrow keys.
#include "exam/AnswerLookup.h"
#include "exam/ExamFlow.h"
#include "text/GbkLiteral.h"
#include "text/GbkText.h"

namespace quorvane::exam {

using text::Gbk;

// At the limit the position drops to 0 before the step, so with a limit of 20 the path is 20, 0,
// 1. A limit of 0 also wraps, but the next test then returns with the answer box already cleared.
void ExamFlow::ShowNextQuestion() {
    if (view_.IsVisible(control::图片框提示)) {
        view_.SetVisible(control::图片框提示, false);
    }
    view_.SetText(control::编辑框答案, "");
    if (!view_.IsEnabled(control::按钮上一题)) {
        view_.SetEnabled(control::按钮上一题, true);
    }
    if (state_.currentQuestion == state_.navigationLimit) {
        state_.currentQuestion = 0;
        WrapAround();
    }
    if (state_.currentQuestion >= state_.navigationLimit) {
        return;
    }
    const std::int32_t next = state_.currentQuestion + 1;
    if (!HoldsQuestion(next)) {
        return;
    }
    // Stored only once the list is known to hold the question; after a wrap that fails this check
    // the position stays 0, and ShowPreviousQuestion then does nothing but clear the box.
    state_.currentQuestion = next;
    ShowQuestion(next);
}

void ExamFlow::ShowPreviousQuestion() {
    view_.SetText(control::编辑框答案, "");
    if (state_.currentQuestion > state_.navigationLimit || state_.currentQuestion <= 0) {
        return;
    }
    std::int32_t previous = state_.currentQuestion - 1;
    // Going back from question 1 gives 0, which becomes the limit, so the last question follows
    // the first.
    if (previous < 1) {
        previous = state_.navigationLimit;
        WrapAround();
    }
    if (!HoldsQuestion(previous)) {
        return;
    }
    state_.currentQuestion = previous;
    ShowQuestion(previous);
}

// Appends to the answer box without clearing it, so both callers empty it first. Numbers count
// from 1 and list slots from 0: question 3 is QuestionList[2]. With an empty answer bank only the
// question appears.
void ExamFlow::ShowQuestion(std::int32_t number) {
    if (!HoldsQuestion(number)) {
        return;
    }
    const std::string& question = state_.QuestionList[static_cast<std::size_t>(number - 1)];
    view_.AppendText(control::编辑框答案,
                     Gbk<"第">() + text::DecimalText(number) + Gbk<"题：">() + question + "\r\n");
    if (state_.AnswerBank.empty()) {
        return;
    }
    const std::vector<std::string> answers = FindAnswerLines(question, state_.AnswerBank);
    for (const std::string& answer : answers) {
        view_.AppendText(control::编辑框答案, answer + "\r\n");
    }
    if (answers.size() >= 2) {
        view_.AppendText(control::编辑框答案,
                         Gbk<"\r\n此题查询到">() +
                             text::DecimalText(static_cast<std::int64_t>(answers.size())) +
                             Gbk<"个答案，请按需选择">());
    }
}

void ExamFlow::HandleNavigationKey(int keyCode) {
    if (keyCode == kKeyUp && view_.IsEnabled(control::按钮上一题)) {
        ShowPreviousQuestion();
    }
    if (keyCode == kKeyDown && view_.IsEnabled(control::按钮下一题)) {
        ShowNextQuestion();
    }
}

// The lower bound is tested first, so a negative number never reaches the unsigned cast, where it
// would turn huge.
bool ExamFlow::HoldsQuestion(std::int32_t number) const {
    return number >= 1 && static_cast<std::size_t>(number) <= state_.QuestionList.size();
}

// Leaves QuestionList and AnswerBank untouched, since ShowQuestion still reads both after a wrap.
void ExamFlow::WrapAround() {
    state_.QuestionMatches.clear();
    answers_.DisconnectAnswerService();
    versionCheck_.DisconnectVersionCheck();
}

}  // namespace quorvane::exam
