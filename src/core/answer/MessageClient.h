#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "answer/ChunkReassembler.h"
#include "answer/TcpSocket.h"

namespace quorvane::answer {

// Names one delivered entry while the handler that received it runs; 0 never names one.
using MessageHandle = std::uint32_t;
using MessageHandler = std::function<void(MessageHandle)>;

// The connection to the answer service. Whole payloads go out and come in as
// framed messages (see MessageFrame.h); three workers per connection do the
// waiting: a receiver, a sender and a delivery thread that calls the handler.
// A lost connection reaches the handler once, as a close notice (an entry
// that fetch refuses). Pending entries are taken newest first.
//
// connect, send, disconnect and destruction belong to one owner thread;
// disconnect may also be called from inside the handler. The client must not
// be destroyed from inside its own handler.
class MessageClient {
  public:
    struct Timing {
        // Socket waits run in steps of this length; the workers look at the
        // closed flag between steps.
        std::chrono::milliseconds waitStep{1000};
        // After this many steps without progress a partial message is dropped
        // (reading) or abandoned (writing).
        int waitSteps = 21;
    };

    MessageClient() : MessageClient(Timing{}) {}
    explicit MessageClient(Timing timing);
    MessageClient(const MessageClient&) = delete;
    MessageClient& operator=(const MessageClient&) = delete;
    ~MessageClient();

    // True once the TCP connection is up. False for a port outside 0..65535,
    // while connected, without a handler unless passive, or when the host
    // cannot be resolved or reached. Passive: no sender, no delivery, no
    // handler; received messages stay queued until disconnect.
    bool connect(int port, const std::string& host, bool passive, MessageHandler handler);
    // Queues a copy of the payload; false when not connected or passive. An
    // empty payload is accepted and dropped unsent.
    bool send(std::string_view payload);
    // Copies the payload of the message `handle` names into `target`. Only
    // from the handler, for its own handle; false for a close notice.
    bool fetch(MessageHandle handle, std::string& target);
    // Closes the connection and drops every pending entry. Does nothing when
    // not connected.
    void disconnect();

  private:
    struct IncomingEntry {
        ReceivedEntry::Kind kind = ReceivedEntry::Kind::Message;
        std::string tag;
        std::string payload;
    };

    void ReceiverLoop();
    void SenderLoop();
    void DeliveryLoop();
    void Transmit(std::string_view payload);
    void PushIncoming(IncomingEntry entry);
    void PushCloseNoticeUnlessClosed();
    void WakeWorkers();
    // Shuts the socket down, joins receiver and sender, closes the socket and
    // empties both stacks; then joins the delivery thread unless it runs there.
    void StopWorkers();
    bool OnDeliveryThread() const;

    const Timing timing_;
    std::atomic<bool> closed_{true};
    bool passive_ = false;
    std::int32_t messageCounter_;  // the sender thread's alone while connected
    MessageHandler handler_;

    std::mutex lifecycleLock_;  // joins of receiver and sender, the socket's shutdown and close
    TcpSocket socket_;
    std::thread receiver_;
    std::thread sender_;
    std::thread delivery_;
    std::atomic<std::thread::id> deliveryThreadId_{};

    std::mutex outgoingLock_;
    std::condition_variable outgoingReady_;
    std::vector<std::string> outgoing_;

    std::mutex incomingLock_;
    std::condition_variable incomingReady_;
    std::vector<IncomingEntry> incoming_;

    // The entry the handler is running for; the delivery thread's alone.
    const IncomingEntry* delivering_ = nullptr;
    MessageHandle deliveringHandle_ = 0;
    MessageHandle lastHandle_ = 0;
};

}  // namespace quorvane::answer
