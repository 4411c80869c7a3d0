#pragma once

#include <string_view>

namespace quorvane::exam {

// The two network connections the exam flow opens or closes: the answer
// service's and the start-up version check's.
class ExamConnections {
  public:
    virtual ~ExamConnections() = default;

    // Blocks until the answer service connection is made or has failed. False
    // also when a connection from an earlier press is still up; it stays in place.
    virtual bool ConnectAnswerService() = 0;
    // Queues the request (plain GBK parts, enciphered by the implementation)
    // over whatever connection is up; with none up nothing is sent.
    virtual void SendAnswerRequest(std::string_view requestIdentifier,
                                   std::string_view allQuestionsText) = 0;
    // Both do nothing when not connected.
    virtual void DisconnectAnswerService() = 0;
    virtual void DisconnectVersionCheck() = 0;
};

}  // namespace quorvane::exam
