#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "BuildConstants.h"
#include "answer/Dispatcher.h"
#include "answer/MessageClient.h"
#include "exam/AnswerChannel.h"

namespace quorvane::answer {

// The answer exchange over its one client, answerClient: the request goes
// out enciphered, and each delivered entry (a reply or the close notice) is
// fetched on the client's delivery thread and handed as reply text to the
// window thread through the dispatcher.
class AnswerExchange : public exam::AnswerChannel {
  public:
    struct Settings {
        std::string host;       // the service's IPv4 address
        std::string cipherKey;  // the stream cipher's key text
        int port = build::kAnswerServicePort;
        MessageClient::Timing timing{};
    };
    // Runs on the window thread with the deciphered reply text, empty for a
    // close notice or a payload that gives no text.
    using ReplySink = std::function<void(const std::string& replyText)>;

    AnswerExchange(Settings settings, Dispatcher& dispatcher, ReplySink onReply);

    bool ConnectAnswerService() override;
    void SendAnswerRequest(std::string_view requestIdentifier,
                           std::string_view allQuestionsText) override;
    void DisconnectAnswerService() override;

  private:
    // answerClient's handler, on its delivery thread.
    void OnAnswerReply(MessageHandle handle);

    const Settings settings_;
    Dispatcher& dispatcher_;
    const ReplySink onReply_;
    // Last: destroyed first, so its delivery thread has ended before the rest goes.
    MessageClient answerClient_;
};

}  // namespace quorvane::answer
