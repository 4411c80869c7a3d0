#include "answer/AnswerRequest.h"

#include "answer/PayloadCipher.h"

namespace quorvane::answer {

std::string BuildAnswerRequest(std::string_view requestIdentifier,
                               std::string_view allQuestionsText) {
    std::string request(requestIdentifier);
    request.append("\r\n").append(allQuestionsText);
    return request;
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
