/*
 * Turns window, browser and answer service events into changes of the shared ExamState and of the
 * window's controls. A progress report finds the page's questions, Initialize makes them into a
 * request and a numbered list, the reply fills the answer bank and the navigation limit, and
 * stepping looks each listed question up in the bank. That order matters: Initialize works on the
 * matches of the last page text read, and stepping needs both a list and a limit. Page reads
 * finish asynchronously, so handlers pass their work through one gate that queues it while a read
 * is pending.
 */
#include "exam/ExamFlow.h"

#include <optional>
#include <utility>

#include "exam/AnswerLookup.h"
#include "exam/AnswerReply.h"
#include "exam/ExamLink.h"
#include "exam/ExamTexts.h"
#include "exam/QuestionExtraction.h"
#include "text/GbkLiteral.h"
#include "text/GbkText.h"

namespace quorvane::exam {

using text::Gbk;

// The references are kept, so the state, view, browser and both channels must outlive the flow.
ExamFlow::ExamFlow(ExamState& state, ExamView& view, ExamBrowser& browser, AnswerChannel& answers,
                   VersionCheckChannel& versionCheck, std::string resultPageAddress,
                   std::int32_t machineNumber)
    : state_(state),
      view_(view),
      browser_(browser),
      answers_(answers),
      versionCheck_(versionCheck),
      resultPageAddress_(std::move(resultPageAddress)),
      machineNumber_(machineNumber) {}

ExamFlow::~ExamFlow() = default;

void ExamFlow::Handle(std::function<void()> step) {
    if (reading_) {
        waiting_.push_back(std::move(step));
        return;
    }
    step();
}

// One flag stands for the pending read, so this may be called only when none is under way; Handle
// sees to that for the steps that read.
void ExamFlow::ReadPage(PagePart part, ExamBrowser::ReadDone then) {
    reading_ = true;
    ExamBrowser::ReadDone done = [this, alive = std::weak_ptr<int>(alive_),
                                  then = std::move(then)](Expected<std::string> read) {
        // Checked before any member is touched, because `this` dangles once the flow is gone.
        if (alive.expired()) {
            return;
        }
        // Cleared before `then` runs, so that `then` may itself start another read.
        reading_ = false;
        then(std::move(read));
        // The flag is tested again after each step. With a progress report and a key press
        // waiting, the report starts a new read, the loop stops, and the key press waits for that
        // read to complete.
        while (!reading_ && !waiting_.empty()) {
            std::function<void()> step = std::move(waiting_.front());
            waiting_.pop_front();
            step();
        }
    };
    if (part == PagePart::Markup) {
        browser_.ReadOuterHtml(std::move(done));
    } else {
        browser_.ReadInnerText(std::move(done));
    }
}

void ExamFlow::OpenExamLink() {
    Handle([this] { OpenLink(); });
}

void ExamFlow::OpenLink() {
    view_.SetVisible(control::图片框提示, false);
    state_.currentQuestion = 0;
    state_.QuestionList.clear();
    // An emptied bank also lets ApplyReply tell a failed first request from a close notice after a
    // good reply.
    state_.AnswerBank.clear();
    state_.QuestionMatches.clear();
    // Stepping is meaningless until the new page has questions; its events enable them again.
    view_.SetEnabled(control::按钮上一题, false);
    view_.SetEnabled(control::按钮下一题, false);
    browser_.SetAddress(view_.Text(control::编辑框地址));
}

void ExamFlow::OnDocumentReady() {
    // Read now: the address is the completed document's only during its event.
    Handle([this, address = browser_.GetAddress()] { state_.currentAddress = address; });
}

void ExamFlow::OnPageProgress(int percent) {
    Handle([this, percent] {
        ReadPage(PagePart::VisibleText, [this, percent](Expected<std::string> pageText) {
            ApplyPageProgress(percent, std::move(pageText));
        });
    });
}

void ExamFlow::ApplyPageProgress(int percent, Expected<std::string> pageText) {
    state_.pageReadFailure = pageText ? std::string() : pageText.error();
    if (pageText) {
        // This moves the text out, but later tests of pageText ask only whether the read
        // succeeded. Match offsets count bytes of the normalised text returned here, not of the
        // raw page.
        PageQuestions found = FindQuestionMatches(std::move(*pageText), state_.questionPattern);
        state_.pageText = std::move(found.pageText);
        state_.QuestionMatches = std::move(found.matches);
    } else if (percent == 100 && !IsResultPage()) {
        // An unread page is not a page without questions: nothing is decided
        // on it, least of all that a finished exam page has none.
        browser_.RepeatFinishedProgressLater();
        return;
    }

    // A report of 100 with three matches offers Initialize; 60 with three matches, or 100 with
    // none, withdraws it.
    if (pageText && percent == 100 && !state_.QuestionMatches.empty()) {
        if (!IsResultPage()) {
            view_.SetEnabled(control::按钮初始化, true);
            view_.SetVisible(control::图片框提示, true);
            view_.SetLeftEdge(control::图片框提示, view_.LeftEdge(control::按钮初始化));
            // Stepping stays off until a reply fills the bank, even if an earlier reply had
            // enabled it.
            view_.SetEnabled(control::按钮下一题, false);
            view_.SetEnabled(control::按钮上一题, false);
            view_.SetText(control::编辑框答案, texts::UsageText());
        }
    } else {
        view_.SetEnabled(control::按钮初始化, false);
    }

    // Comes last so that its control states win over those set above, and runs after a failed read
    // too, since the address alone decides.
    if (IsResultPage()) {
        CloseFinishedExam();
    }
}

void ExamFlow::InitializeExam() {
    Handle([this] {
        // Disabled before the read starts, so the button cannot be pressed again while the mark-up
        // is pending.
        view_.SetEnabled(control::按钮初始化, false);
        ReadPage(PagePart::Markup,
                 [this](Expected<std::string> markup) { ApplyInitialize(std::move(markup)); });
    });
}

void ExamFlow::ApplyInitialize(Expected<std::string> markup) {
    state_.pageReadFailure = markup ? std::string() : markup.error();
    if (!markup) {
        view_.SetEnabled(control::按钮初始化, true);
        view_.SetVisible(control::图片框提示, true);
        return;
    }
    state_.pageMarkup = std::move(*markup);
    view_.SetText(control::编辑框答案, "");
    std::string allQuestionsText;
    state_.requestIdentifier.clear();

    // Each press starts from an empty list, so question N on screen is the
    // N-th question of the request this press sends.
    state_.QuestionList.clear();
    int position = 1;
    for (const MatchRecord& match : state_.QuestionMatches) {
        // The position lets the cleaning strip the page's own number: the third match loses a
        // leading "3、". The offsets must belong to this very pageText, as substr throws on one
        // past its end.
        CleanedQuestion cleaned = CleanQuestionText(
            std::string_view(state_.pageText).substr(match.offset, match.length), position++);
        allQuestionsText += cleaned.requestText;
        // Kept without the request's line end, because this text is later compared whole with the
        // bank's lines.
        state_.QuestionList.push_back(std::move(cleaned.listText));
    }

    if (MarkupHasExamLink(state_.pageMarkup)) {
        state_.requestIdentifier = text::DecimalText(machineNumber_);
    }

    // False does not end the step: an earlier connection may still be up, and the request below
    // can go over it.
    if (answers_.ConnectAnswerService()) {
        view_.SetVisible(control::透明标签连接状态, true);
        view_.SetText(control::透明标签连接状态, texts::Connected());
    } else {
        view_.SetText(control::透明标签连接状态, texts::NotConnected());
    }

    // Eight questions send nothing and offer Initialize again; nine are enough. On the sending
    // path the button stays disabled until the reply is applied.
    if (state_.QuestionList.size() < kMinimumQuestions) {
        view_.SetEnabled(control::按钮初始化, true);
        view_.SetVisible(control::图片框提示, true);
        return;
    }
    answers_.SendAnswerRequest(state_.requestIdentifier, allQuestionsText);
}

void ExamFlow::ApplyAnswerReply(std::string_view replyText) {
    // The text is copied because the step may run after the caller's buffer is gone.
    Handle([this, replyText = std::string(replyText)] { ApplyReply(replyText); });
}

void ExamFlow::ApplyReply(std::string_view replyText) {
    std::optional<AnswerReply> reply = ParseAnswerReply(replyText);
    if (reply) {
        state_.AnswerBank = std::move(reply->answerBank);
        state_.navigationLimit = reply->navigationLimit;
    } else if (!state_.AnswerBank.empty()) {
        // No text (the close notice after a reply among them): the bank,
        // the limit and the answer box stay as the last real reply left them.
        return;
    }
    // Tests the stored bank, not the reply, so an empty notice with no earlier answers, or a reply
    // of header lines alone, offers Initialize again.
    if (!state_.AnswerBank.empty()) {
        view_.SetEnabled(control::按钮初始化, false);
        view_.SetEnabled(control::按钮下一题, true);
        view_.SetLeftEdge(control::图片框提示, view_.LeftEdge(control::按钮下一题));
        view_.SetVisible(control::按钮搜索答案, true);
        view_.SetEnabled(control::按钮搜索答案, true);
        view_.SetText(control::编辑框答案, texts::StartAnswering());
    } else {
        view_.SetEnabled(control::按钮初始化, true);
        view_.SetVisible(control::图片框提示, true);
        view_.SetLeftEdge(control::图片框提示, view_.LeftEdge(control::按钮初始化));
    }
}

// Exact comparison; before the first document-ready event the address is empty and matches
// nothing.
bool ExamFlow::IsResultPage() const {
    return !state_.currentAddress.empty() && state_.currentAddress == resultPageAddress_;
}

void ExamFlow::CloseFinishedExam() {
    view_.SetEnabled(control::按钮下一题, false);
    view_.SetEnabled(control::按钮上一题, false);
    view_.SetEnabled(control::按钮搜索答案, false);
    view_.SetEnabled(control::按钮初始化, false);
    view_.SetVisible(control::图片框提示, false);
    state_.QuestionMatches.clear();
    view_.SetText(control::编辑框答案, texts::ExamFinished());
}

// Stepping through the questions: Next, Previous and the arrow keys.

void ExamFlow::ShowNextQuestion() {
    Handle([this] { ShowNext(); });
}

void ExamFlow::ShowPreviousQuestion() {
    Handle([this] { ShowPrevious(); });
}

void ExamFlow::ShowNext() {
    if (view_.IsVisible(control::图片框提示)) {
        view_.SetVisible(control::图片框提示, false);
    }
    // ShowQuestion only appends, so the previous question must be cleared first.
    view_.SetText(control::编辑框答案, "");
    if (!view_.IsEnabled(control::按钮上一题)) {
        view_.SetEnabled(control::按钮上一题, true);
    }
    // With a limit of 3, presses show 1, 2, 3 and then 1 again, the wrap happening within the
    // fourth press. A limit of 0 wraps but shows nothing.
    if (state_.currentQuestion == state_.navigationLimit) {
        state_.currentQuestion = 0;
        WrapAround();
    }
    if (state_.currentQuestion >= state_.navigationLimit) {
        return;
    }
    const std::int32_t next = state_.currentQuestion + 1;
    // Tested before currentQuestion changes, so the limit may exceed the list: with 12 and 9, a
    // press at question 9 leaves the number at 9.
    if (!HoldsQuestion(next)) {
        return;
    }
    state_.currentQuestion = next;
    ShowQuestion(next);
}

void ExamFlow::ShowPrevious() {
    view_.SetText(control::编辑框答案, "");
    // Above the limit is possible when a later reply lowers it; 0 means no question has been shown
    // yet.
    if (state_.currentQuestion > state_.navigationLimit || state_.currentQuestion <= 0) {
        return;
    }
    std::int32_t previous = state_.currentQuestion - 1;
    // From question 1 with a limit of 3 this goes to 3. The guard above ensures a limit of at
    // least 1 here.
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
    Handle([this, keyCode] {
        // An arrow key obeys the same enabled state as its button. The private methods are called
        // directly because this already runs as a step.
        if (keyCode == kVirtualKeyUp && view_.IsEnabled(control::按钮上一题)) {
            ShowPrevious();
        }
        if (keyCode == kVirtualKeyDown && view_.IsEnabled(control::按钮下一题)) {
            ShowNext();
        }
    });
}

bool ExamFlow::HoldsQuestion(std::int32_t number) const {
    // The lower bound is tested first, since a negative number cast to size_t would become huge.
    return number >= 1 && static_cast<std::size_t>(number) <= state_.QuestionList.size();
}

void ExamFlow::WrapAround() {
    // QuestionList and AnswerBank stay, so stepping goes on without a connection. A later
    // Initialize finds no questions until a progress report refills the matches.
    state_.QuestionMatches.clear();
    answers_.DisconnectAnswerService();
    versionCheck_.DisconnectVersionCheck();
}

}  // namespace quorvane::exam
