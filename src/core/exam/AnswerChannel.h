#pragma once

#include <string_view>

namespace quorvane::exam {

// The exam flow's way to the answer service.
class AnswerChannel {
  public:
    virtual ~AnswerChannel() = default;

    // Blocks until the connection is made or has failed. False also when a
    // connection from an earlier press is still up; it stays in place.
    virtual bool ConnectAnswerService() = 0;
    // Queues the request over whatever connection is up (texts in GBK); with
    // none up nothing is sent.
    virtual void SendAnswerRequest(std::string_view requestIdentifier,
                                   std::string_view allQuestionsText) = 0;
    // Does nothing when not connected.
    virtual void DisconnectAnswerService() = 0;
};

// The start-up version check's connection, which stepping past either end of
// the questions closes too.
class VersionCheckChannel {
  public:
    virtual ~VersionCheckChannel() = default;

    // Does nothing when not connected.
    virtual void DisconnectVersionCheck() = 0;
};

}  // namespace quorvane::exam
