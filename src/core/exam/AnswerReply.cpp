#include "exam/AnswerReply.h"

#include "text/GbkText.h"

namespace quorvane::exam {

std::optional<AnswerReply> ParseAnswerReply(std::string_view replyText) {
    std::vector<std::string> lines = text::SplitLines(replyText);
    if (lines.size() < 2 || lines[0].empty() || lines[1].empty()) {
        return std::nullopt;
    }
    AnswerReply reply;
    reply.navigationLimit = text::TextToNumber(lines[0]);
    // The second header number has no use in the exam road.
    reply.answerBank.assign(std::make_move_iterator(lines.begin() + 2),
                            std::make_move_iterator(lines.end()));
    return reply;
}

}  // namespace quorvane::exam
