#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"

// The plain texts of the answer exchange (GBK), before enciphering and after
// deciphering.
namespace quorvane::answer {

// requestIdentifier, CR LF, then the all-questions text, nothing after it.
std::string BuildAnswerRequest(std::string_view requestIdentifier,
                               std::string_view allQuestionsText);

// A payload of the exchange deciphered as text: the stream cipher under
// `key`, cut at the first zero byte; an empty payload (a close notice has
// none) is a failure. EncipherText is its inverse.
Expected<std::string> DecipherText(std::string_view payload, std::string_view key);
std::string EncipherText(std::string_view request, std::string_view key);

}  // namespace quorvane::answer
