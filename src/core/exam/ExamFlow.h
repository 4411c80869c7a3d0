#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "exam/AnswerChannel.h"
#include "exam/ExamBrowser.h"
#include "exam/ExamState.h"
#include "exam/ExamView.h"

namespace quorvane::exam {

// The handlers of the exam road, on the window thread, driving the window
// only through ExamView.
//
// A handler that reads the page goes on when the read completes. Every event
// that arrives meanwhile (another progress report, a reply, a press) waits
// and is handled after it, in the order the events came: no handler runs
// inside another, and each starts from the state the one before left. A
// read that completes after the flow is gone is dropped.
class ExamFlow {
  public:
    static constexpr std::size_t kMinimumQuestions = 9;
    // Windows virtual-key codes (VK_UP, VK_DOWN): HandleNavigationKey takes
    // Windows' codes whatever the window system, which maps its own to them.
    static constexpr int kVirtualKeyUp = 0x26;
    static constexpr int kVirtualKeyDown = 0x28;

    ExamFlow(ExamState& state, ExamView& view, ExamBrowser& browser, AnswerChannel& answers,
             VersionCheckChannel& versionCheck, std::string resultPageAddress,
             std::int32_t machineNumber);

    ~ExamFlow();
    ExamFlow(const ExamFlow&) = delete;
    ExamFlow& operator=(const ExamFlow&) = delete;

    void OpenExamLink();
    void OnDocumentReady();
    // When a finished page (100, not the result page) cannot be read, nothing
    // is decided on it: what was known of the page and the controls stay as
    // they were, and the browser is asked to report 100 again later. An
    // unread report below 100 still withdraws Initialize, and the result
    // page still closes the exam.
    void OnPageProgress(int percent);
    // A page that cannot be read sends nothing and offers Initialize again.
    void InitializeExam();
    // The rest of a delivered reply, on the window thread: the deciphered text,
    // empty for a close notice.
    void ApplyAnswerReply(std::string_view replyText);

    void ShowNextQuestion();
    void ShowPreviousQuestion();
    // Appends question `number` and its answers to the answer box; a number
    // QuestionList does not hold shows nothing.
    void ShowQuestion(std::int32_t number);
    void HandleNavigationKey(int keyCode);

  private:
    // Runs `step` now, or, while a read is under way, after the read and the
    // steps that came before it.
    void Handle(std::function<void()> step);
    enum class PagePart { VisibleText, Markup };
    // Reads the page; `then` gets the result, and the waiting steps run after it.
    void ReadPage(PagePart part, ExamBrowser::ReadDone then);
    void OpenLink();
    void ApplyPageProgress(int percent, Expected<std::string> pageText);
    void ApplyInitialize(Expected<std::string> markup);
    void ApplyReply(std::string_view replyText);
    void ShowNext();
    void ShowPrevious();
    bool IsResultPage() const;
    void CloseFinishedExam();
    bool HoldsQuestion(std::int32_t number) const;
    // The wrap past either end: the exam's connections are closed.
    void WrapAround();

    ExamState& state_;
    ExamView& view_;
    ExamBrowser& browser_;
    AnswerChannel& answers_;
    VersionCheckChannel& versionCheck_;
    const std::string resultPageAddress_;
    const std::int32_t machineNumber_;
    bool reading_ = false;
    std::deque<std::function<void()>> waiting_;
    // Expires with the flow: a read completing later finds it gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace quorvane::exam
