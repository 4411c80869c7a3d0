#include "answer/AnswerRequest.h"

#include <boost/regex.hpp>
#include <exception>

#include "answer/PayloadCipher.h"
#include "text/GbkText.h"

namespace quorvane::answer {
namespace {

constexpr std::string_view kLinkStart = "target=_top>";

const boost::regex& ExamLinkPattern() {
    static const boost::regex pattern("target=_top>.*</A>\xA3\xA1?", boost::regex::perl);
    return pattern;
}

}  // namespace

std::string BuildAnswerRequest(std::string_view requestIdentifier,
                               std::string_view allQuestionsText) {
    std::string request(requestIdentifier);
    request.append("\r\n").append(allQuestionsText);
    return request;
}

bool MarkupHasExamLink(std::string_view markup) {
    // Any match starts at an occurrence of "target=_top>", and one starting
    // at the first occurrence exists whenever one does: a later start sees
    // only less of the text. So one anchored attempt decides, in linear time,
    // where a plain search would retry the greedy ".*" from every occurrence.
    const std::size_t first = markup.find(kLinkStart);
    if (first == std::string_view::npos) {
        return false;
    }
    try {
        return boost::regex_search(markup.data() + first, markup.data() + markup.size(),
                                   ExamLinkPattern(), boost::match_continuous);
    } catch (const std::exception&) {
        return false;  // Boost.Regex gave up on the input
    }
}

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

std::string DecipherText(std::string_view payload, std::string_view key) {
    std::string text = PayloadCipher::decrypt(payload, key, CipherMode::Stream);
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) {
        text.resize(zero);
    }
    return text;
}

std::string EncipherText(std::string_view request, std::string_view key) {
    return PayloadCipher::encrypt(request, key, CipherMode::Stream);
}

}  // namespace quorvane::answer
