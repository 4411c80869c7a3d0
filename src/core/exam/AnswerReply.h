#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The reply text the answer channel hands the exam road (GBK, deciphered):
// part of the channel's contract, so it lives beside the road that reads it.
namespace quorvane::exam {

struct AnswerReply {
    std::int32_t navigationLimit = 0;
    // The reply's lines after its two header lines.
    std::vector<std::string> answerBank;
};

// Nothing for a reply that gives no usable text: no text at all, fewer than
// two lines, or an empty first or second line (the two header numbers).
std::optional<AnswerReply> ParseAnswerReply(std::string_view replyText);

}  // namespace quorvane::exam
