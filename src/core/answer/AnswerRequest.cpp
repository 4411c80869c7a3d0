/*
 * Joins an identifier and question text into one request, and wraps PayloadCipher's stream mode in
 * both directions, passing a deciphering failure through to the caller.
 */
#include "answer/AnswerRequest.h"

#include <algorithm>

#include "answer/PayloadCipher.h"

namespace quorvane::answer {

std::string BuildAnswerRequest(std::string_view requestIdentifier,
                               std::string_view allQuestionsText) {
    std::string request(requestIdentifier);
    request.append("\r\n").append(allQuestionsText);
    return request;
}

Expected<std::string> DecipherText(std::string_view payload, std::string_view key) {
    return PayloadCipher::Decipher(payload, key, CipherMode::Stream).map([](std::string text) {
        // Without a zero byte find returns npos, so min keeps the full size; "ab\0cd" becomes
        // "ab".
        text.resize(std::min(text.size(), text.find('\0')));
        return text;
    });
}

std::string EncipherText(std::string_view request, std::string_view key) {
    return PayloadCipher::encrypt(request, key, CipherMode::Stream);
}

}  // namespace quorvane::answer
