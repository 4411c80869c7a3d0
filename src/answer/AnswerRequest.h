#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The plain texts of the answer exchange (GBK), before enciphering and after
// deciphering.
namespace quorvane::answer {

inline constexpr int kAnswerServicePort = 20010;

// requestIdentifier, CR LF, then the all-questions text, nothing after it.
std::string BuildAnswerRequest(std::string_view requestIdentifier,
                               std::string_view allQuestionsText);

// Whether the page mark-up holds the exam site's link form, the pattern
// "target=_top>.*</A>！?": "target=_top>" and, anywhere after it, "</A>"
// directly followed by the byte 0xA3.
bool MarkupHasExamLink(std::string_view markup);

struct AnswerReply {
    std::int32_t navigationLimit = 0;
    // The reply's lines after its two header lines.
    std::vector<std::string> answerBank;
};

// Nothing for a reply that gives no usable text: no text at all, fewer than
// two lines, or an empty first or second line (the two header numbers).
std::optional<AnswerReply> ParseAnswerReply(std::string_view replyText);

// A payload of the exchange deciphered as text: the stream cipher under
// `key`, cut at the first zero byte. EncipherText is its inverse.
std::string DecipherText(std::string_view payload, std::string_view key);
std::string EncipherText(std::string_view request, std::string_view key);

}  // namespace quorvane::answer
