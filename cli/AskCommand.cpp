/*
 * Takes one page of questions through the exam flow without a window or a browser and prints the
 * outcome. RunAsk joins a page made of file text, an in-memory view and the answer exchange
 * through one dispatcher, then pumps it by hand after each step, so the order of steps matters.
 * Results are read back from the view and the shared exam state. RunQuestions extracts and cleans
 * the questions locally, with no network.
 */
#include "AskCommand.h"

#include "PageFile.h"
#include "answer/AnswerExchange.h"
#include "answer/QueueDispatcher.h"
#include "exam/AnswerReply.h"
#include "exam/ExamFlow.h"
#include "exam/ExamTexts.h"
#include "exam/MemoryExamView.h"
#include "exam/QuestionExtraction.h"
#include "platform/MachineNumber.h"
#include "text/GbkCodec.h"

namespace quorvane::cli {
namespace {

// The command line has no version-check connection to close.
class NoVersionCheck : public exam::VersionCheckChannel {
  public:
    void DisconnectVersionCheck() override {}
};

// Only a CR directly before an LF is dropped; a lone CR, even at the very end, is kept.
std::string ForTerminal(const std::string& gbk) {
    std::string utf8 = text::GbkToUtf8(gbk);
    std::string lines;
    lines.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r' && i + 1 < utf8.size() && utf8[i + 1] == '\n') {
            continue;
        }
        lines += utf8[i];
    }
    return lines;
}

// What the reply made of the questions sent: answered from the same bank
// question, from a near one (answers marked 【相似题】), or not at all.
void WriteSummary(std::size_t sent, const std::vector<std::string>& answerBank, std::ostream& err) {
    static const std::string marker = text::Utf8ToGbk("【相似题】");
    std::size_t exact = 0;
    std::size_t near = 0;
    // Pairs of question line and answer line; a question's pairs are adjacent.
    for (std::size_t i = 0; i + 1 < answerBank.size(); i += 2) {
        // The first answer alone decides exact or near. Lines q1 a1 q1 a2 q2 a3 make two
        // questions: the pair at 2 repeats the line at 0 and is skipped.
        if (i >= 2 && answerBank[i] == answerBank[i - 2]) {
            continue;  // another answer of the same question
        }
        (answerBank[i + 1].starts_with(marker) ? near : exact) += 1;
    }
    // Capping keeps the unsigned subtraction below from wrapping: 10 sent with 8 exact and 3 near
    // gives 10 answered and 0 not answered.
    const std::size_t answered = std::min(sent, exact + near);
    err << "quorvane-cli: " << sent << " questions: " << exact << " answered exactly, " << near
        << " answered near, " << sent - answered << " not answered\n";
}

}  // namespace

// Nothing reaches out before a reply has been parsed, so a run that fails leaves it empty and
// explains itself on err.
int RunAsk(const AskOptions& options, std::ostream& out, std::ostream& err) {
    exam::ExamState state;
    exam::MemoryExamView view = exam::MemoryExamView::AtStartUp();
    answer::QueueDispatcher dispatcher;
    PageFileBrowser page(dispatcher, options.pageText, options.markup.value_or(std::string()));
    NoVersionCheck versionCheck;
    std::optional<exam::AnswerReply> reply;
    std::unique_ptr<exam::ExamFlow> flow;
    // The callback captures flow while it is still null, because the flow itself needs the
    // exchange; no reply may be delivered before the assignment below.
    answer::AnswerExchange exchange({options.host, options.cipherKey, options.port, {}}, dispatcher,
                                    [&](const std::string& replyText) {
                                        reply = exam::ParseAnswerReply(replyText);
                                        flow->ApplyAnswerReply(replyText);
                                    });
    flow = std::make_unique<exam::ExamFlow>(state, view, page, exchange, versionCheck,
                                            std::string(), platform::ReadMachineNumber());

    // Each step's page read is the one task queued when it returns.
    flow->OnPageProgress(100);
    dispatcher.Pump(1);
    if (state.QuestionMatches.size() < exam::ExamFlow::kMinimumQuestions) {
        err << "quorvane-cli: " << state.QuestionMatches.size() << " question(s) found; at least "
            << exam::ExamFlow::kMinimumQuestions << " are needed, nothing was sent\n";
        return kTooFewQuestions;
    }
    flow->InitializeExam();
    dispatcher.Pump(1);
    if (view.Text(exam::control::透明标签连接状态) != exam::texts::Connected()) {
        err << "quorvane-cli: cannot connect to " << options.host << ":" << options.port << "\n";
        return kConnectionFailed;
    }
    // A zero count means no task ran within the timeout; an unset reply after a task has run means
    // no text came that could be parsed.
    if (dispatcher.Pump(1, options.timeout) == 0 || !reply) {
        err << "quorvane-cli: no reply from " << options.host << ":" << options.port << "\n";
        return kNoReply;
    }
    for (std::int32_t number = 1; number <= state.navigationLimit; ++number) {
        flow->ShowNextQuestion();
        if (number > 1) {
            out << "\n";
        }
        out << ForTerminal(view.Text(exam::control::编辑框答案));
        if (!view.Text(exam::control::编辑框答案).ends_with("\r\n")) {
            out << "\n";
        }
    }
    out.flush();
    WriteSummary(state.QuestionList.size(), reply->answerBank, err);
    return kSuccess;
}

int RunQuestions(const std::string& pageText, std::ostream& out) {
    boost::regex pattern;
    const exam::PageQuestions found = exam::FindQuestionMatches(pageText, pattern);
    int position = 1;
    for (const exam::MatchRecord& match : found.matches) {
        // Offsets count within found.pageText, so the slice must come from there and not from the
        // argument.
        const exam::CleanedQuestion cleaned = exam::CleanQuestionText(
            std::string_view(found.pageText).substr(match.offset, match.length), position++);
        out << ForTerminal(cleaned.listText) << "\n";
    }
    return kSuccess;
}

}  // namespace quorvane::cli
