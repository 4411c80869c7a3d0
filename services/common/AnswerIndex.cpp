#include "AnswerIndex.h"

#include "text/GbkText.h"

namespace quorvane::services {

AnswerIndex::AnswerIndex(const std::vector<BankEntry>& entries) {
    answers_.reserve(entries.size());
    for (const BankEntry& entry : entries) {
        answers_[entry.question].push_back(entry.answer);
    }
}

std::string AnswerIndex::Reply(std::string_view request) const {
    const std::vector<std::string_view> lines = text::SplitLineViews(request);
    const std::size_t questions = lines.empty() ? 0 : lines.size() - 1;
    std::size_t found = 0;
    std::string body;
    body.reserve(request.size() * 2);
    for (std::size_t line = 1; line < lines.size(); ++line) {
        const auto known = answers_.find(lines[line]);
        if (known == answers_.end()) {
            continue;
        }
        ++found;
        for (const std::string& answer : known->second) {
            body.append(lines[line]).append("\r\n").append(answer).append("\r\n");
        }
    }
    std::string reply = text::DecimalText(static_cast<std::int64_t>(questions)) + "\r\n" +
                        text::DecimalText(static_cast<std::int64_t>(found)) + "\r\n";
    reply += body;
    return reply;
}

}  // namespace quorvane::services
