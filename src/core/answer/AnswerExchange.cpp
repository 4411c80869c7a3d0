#include "answer/AnswerExchange.h"

#include <utility>

#include "answer/AnswerRequest.h"

namespace quorvane::answer {

AnswerExchange::AnswerExchange(Settings settings, Dispatcher& dispatcher, ReplySink onReply)
    : settings_(std::move(settings)),
      dispatcher_(dispatcher),
      onReply_(std::move(onReply)),
      answerClient_(settings_.timing) {}

bool AnswerExchange::ConnectAnswerService() {
    return answerClient_.connect(settings_.port, settings_.host, false,
                                 [this](MessageHandle handle) { OnAnswerReply(handle); });
}

void AnswerExchange::SendAnswerRequest(std::string_view requestIdentifier,
                                       std::string_view allQuestionsText) {
    answerClient_.send(
        EncipherText(BuildAnswerRequest(requestIdentifier, allQuestionsText), settings_.cipherKey));
}

void AnswerExchange::DisconnectAnswerService() {
    answerClient_.disconnect();
}

void AnswerExchange::OnAnswerReply(MessageHandle handle) {
    std::string payload;
    answerClient_.fetch(handle, payload);  // stays empty for a close notice
    // Deciphering and everything after it belong to the window thread.
    dispatcher_.Post([onReply = onReply_, key = settings_.cipherKey, payload = std::move(payload)] {
        // The sink's contract: a close notice (no payload) is the empty text.
        onReply(DecipherText(payload, key).value_or(std::string()));
    });
}

}  // namespace quorvane::answer
