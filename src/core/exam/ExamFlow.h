#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "exam/AnswerChannel.h"
#include "exam/ExamBrowser.h"
#include "exam/ExamState.h"
#include "exam/ExamView.h"

namespace quorvane::exam {

// The handlers of the exam road. Each runs on the window thread, to its end,
// and drives the window only through ExamView.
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

    void OpenExamLink();
    void OnDocumentReady();
    // False when a finished page (100, not the result page) could not be
    // read: nothing was decided on it, what was known of the page and the
    // controls stay as they were, and the caller should report 100 again
    // later, since the engine will not. An unread report below 100 still
    // withdraws Initialize, and the result page still closes the exam.
    bool OnPageProgress(int percent);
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
};

}  // namespace quorvane::exam
