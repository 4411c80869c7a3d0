/*
 * Runs one TCP connection on worker threads. connect starts a receiver, which feeds bytes through
 * a ChunkReassembler into incoming_; unless passive, it also starts a sender, which writes out
 * what send put in outgoing_, and a delivery thread, which calls the handler for one entry at a
 * time. closed_ is the stop flag the loops share, and it must be true before StopWorkers wakes and
 * joins them. A handler gets only a handle and must call fetch before it returns, while the entry
 * still exists.
 */
#include "answer/MessageClient.h"

#include <array>
#include <utility>

#include "answer/MessageFrame.h"

namespace quorvane::answer {
namespace {

constexpr std::size_t kReadSize = 10240;

void JoinIfRunning(std::thread& thread) {
    if (thread.joinable()) {
        thread.join();
    }
}

}  // namespace

MessageClient::MessageClient(Timing timing)
    : timing_(timing), messageCounter_(kFirstMessageCounter) {}

MessageClient::~MessageClient() {
    // Also joins a delivery thread that ended on a close notice by itself.
    closed_.store(true);
    // A std::thread destroyed while joinable ends the process, so the destructor must not run on
    // the delivery thread, which StopWorkers cannot join from itself.
    StopWorkers();
}

bool MessageClient::connect(int port, const std::string& host, bool passive,
                            MessageHandler handler) {
    // Refused on the delivery thread, whose own std::thread stays joinable there, so assigning a
    // new one below would terminate the process.
    if (port < 0 || port > 65535 || !closed_.load() || OnDeliveryThread()) {
        return false;
    }
    if (!passive && !handler) {
        return false;
    }
    StopWorkers();  // the workers of a connection lost earlier
    std::optional<TcpSocket> socket = TcpSocket::Connect(host, port);
    if (!socket || !socket->SetNonBlocking()) {
        return false;
    }
    passive_ = passive;
    handler_ = std::move(handler);
    {
        std::lock_guard lock(lifecycleLock_);
        socket_ = std::move(*socket);
    }
    closed_.store(false);
    receiver_ = std::thread(&MessageClient::ReceiverLoop, this);
    if (!passive_) {
        sender_ = std::thread(&MessageClient::SenderLoop, this);
        delivery_ = std::thread(&MessageClient::DeliveryLoop, this);
    }
    return true;
}

bool MessageClient::send(std::string_view payload) {
    if (closed_.load() || passive_) {
        return false;
    }
    {
        std::lock_guard lock(outgoingLock_);
        outgoing_.emplace_back(payload);
    }
    outgoingReady_.notify_one();
    return true;
}

bool MessageClient::fetch(MessageHandle handle, std::string& target) {
    // The thread check comes before the delivery fields are read; only the delivery thread touches
    // them, so they need no lock. Handle 0 means that nothing is being delivered. On failure
    // `target` stays as it was.
    if (closed_.load() || handle == 0 || !OnDeliveryThread() || handle != deliveringHandle_ ||
        delivering_ == nullptr || delivering_->kind != ReceivedEntry::Kind::Message) {
        return false;
    }
    target = delivering_->payload;
    return true;
}

void MessageClient::disconnect() {
    // The exchange lets one caller do the stopping; a second returns at once, perhaps before the
    // workers have ended.
    if (closed_.exchange(true)) {
        return;
    }
    StopWorkers();
}

void MessageClient::StopWorkers() {
    {
        std::lock_guard lock(lifecycleLock_);
        socket_.Shutdown();
        WakeWorkers();
        // Both joins come before Close, since the receiver and the sender use the socket until
        // they end. Neither takes lifecycleLock_, so they can be joined while it is held.
        JoinIfRunning(receiver_);
        JoinIfRunning(sender_);
        socket_.Close();
        {
            std::lock_guard outgoingLock(outgoingLock_);
            outgoing_.clear();
        }
        {
            std::lock_guard incomingLock(incomingLock_);
            incoming_.clear();
        }
    }
    // Outside the lock: the delivery thread may be waiting for it to stop workers itself.
    if (!OnDeliveryThread()) {
        JoinIfRunning(delivery_);
    }
}

// Without the locks, a notification could fall between a waiter's check and its sleep, and the
// join would then wait forever.
void MessageClient::WakeWorkers() {
    // Taking each lock once orders the wake-up after a waiter's check of the flag.
    { std::lock_guard lock(outgoingLock_); }
    outgoingReady_.notify_all();
    { std::lock_guard lock(incomingLock_); }
    incomingReady_.notify_all();
}

bool MessageClient::OnDeliveryThread() const {
    return deliveryThreadId_.load() == std::this_thread::get_id();
}

void MessageClient::ReceiverLoop() {
    ChunkReassembler reassembler;
    std::array<char, kReadSize> buffer{};
    int idleSteps = 0;
    while (!closed_.load()) {
        const TcpSocket::Wait wait = socket_.WaitReadable(timing_.waitStep);
        if (wait == TcpSocket::Wait::Failed) {
            break;
        }
        if (wait == TcpSocket::Wait::TimedOut) {
            // Only timeouts with no read between them count: with waitSteps 3, the third drops the
            // partial data, while a completed read starts the count again.
            if (++idleSteps >= timing_.waitSteps) {
                reassembler.Reset();  // a stalled partial message is lost
                idleSteps = 0;
            }
            continue;
        }
        const TcpSocket::IoResult read = socket_.Read(buffer.data(), buffer.size());
        if (read.status == TcpSocket::Status::WouldBlock) {
            continue;
        }
        if (read.status != TcpSocket::Status::Done) {
            break;
        }
        idleSteps = 0;
        std::vector<ReceivedEntry> entries;
        const ChunkReassembler::Result result =
            reassembler.Feed(std::string_view(buffer.data(), read.bytes), entries);
        for (ReceivedEntry& entry : entries) {
            if (entry.kind == ReceivedEntry::Kind::CloseNotice && passive_) {
                continue;
            }
            PushIncoming({entry.kind, std::move(entry.tag), std::move(entry.payload)});
        }
        if (result == ChunkReassembler::Result::Failed) {
            break;
        }
    }
    // Reached on a lost connection as well as on a local close; only the loss has to be told to
    // the handler.
    PushCloseNoticeUnlessClosed();
}

void MessageClient::PushCloseNoticeUnlessClosed() {
    if (!closed_.load() && !passive_) {
        PushIncoming({ReceivedEntry::Kind::CloseNotice, {}, {}});
    }
}

void MessageClient::PushIncoming(IncomingEntry entry) {
    {
        std::lock_guard lock(incomingLock_);
        incoming_.push_back(std::move(entry));
    }
    incomingReady_.notify_one();
}

void MessageClient::SenderLoop() {
    while (true) {
        std::string payload;
        {
            std::unique_lock lock(outgoingLock_);
            outgoingReady_.wait(lock, [this] { return closed_.load() || !outgoing_.empty(); });
            if (closed_.load()) {
                return;
            }
            // The payload queued last goes out first. Transmit runs after the lock is released, so
            // send does not wait for the network.
            payload = std::move(outgoing_.back());
            outgoing_.pop_back();
        }
        Transmit(payload);
    }
}

void MessageClient::Transmit(std::string_view payload) {
    if (payload.empty()) {
        return;  // dropped without using up a tag
    }
    messageCounter_ = NextMessageCounter(messageCounter_);
    const std::string wire = EncodeMessage(MessageTag(messageCounter_), payload);
    std::size_t written = 0;
    int idleSteps = 0;
    // A write may be partial: 3000 of 5000 bytes taken leaves 2000 from offset 3000 for the next
    // pass.
    while (written < wire.size() && !closed_.load()) {
        const TcpSocket::Wait wait = socket_.WaitWritable(timing_.waitStep);
        if (wait == TcpSocket::Wait::Failed) {
            return;
        }
        if (wait == TcpSocket::Wait::TimedOut) {
            if (++idleSteps >= timing_.waitSteps) {
                return;  // abandoned; the connection stays up
            }
            continue;
        }
        idleSteps = 0;
        const TcpSocket::IoResult result =
            socket_.Write(wire.data() + written, wire.size() - written);
        if (result.status == TcpSocket::Status::Failed) {
            return;
        }
        written += result.bytes;
    }
}

void MessageClient::DeliveryLoop() {
    deliveryThreadId_.store(std::this_thread::get_id());
    while (true) {
        IncomingEntry entry;
        {
            std::unique_lock lock(incomingLock_);
            incomingReady_.wait(lock, [this] { return closed_.load() || !incoming_.empty(); });
            if (closed_.load()) {
                break;
            }
            entry = std::move(incoming_.back());
            incoming_.pop_back();
        }
        // Wraps from UINT32_MAX to 1, as fetch refuses 0.
        lastHandle_ = lastHandle_ == UINT32_MAX ? 1 : lastHandle_ + 1;
        delivering_ = &entry;
        deliveringHandle_ = lastHandle_;
        handler_(deliveringHandle_);
        delivering_ = nullptr;
        deliveringHandle_ = 0;
        // The handler has seen the notice by now; if it called disconnect itself, closed_ is
        // already set and StopWorkers is not run twice.
        if (entry.kind == ReceivedEntry::Kind::CloseNotice) {
            // The connection is gone: close it from here, without waiting for this thread.
            if (!closed_.exchange(true)) {
                StopWorkers();
            }
            break;
        }
    }
    // The system may reuse the id of an ended thread, and the new thread would then pass for the
    // delivery thread.
    deliveryThreadId_.store(std::thread::id{});
}

}  // namespace quorvane::answer
