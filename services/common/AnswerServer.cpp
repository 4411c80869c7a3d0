#include "AnswerServer.h"

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/write.hpp>
#include <deque>
#include <memory>

#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "answer/MessageFrame.h"

namespace quorvane::services {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

// Replies waiting to be written past this stop the reading until they drain:
// a client that sends without reading cannot make the service hold its replies.
constexpr std::size_t kMaxPendingReplyBytes = 4 * 1024 * 1024;

class AnswerSession : public std::enable_shared_from_this<AnswerSession> {
  public:
    AnswerSession(tcp::socket socket, const AnswerIndex& index, const AnswerServerOptions& options)
        : socket_(std::move(socket)),
          idleTimer_(socket_.get_executor()),
          index_(index),
          options_(options),
          reassembler_(options.maxFrameBytes) {}

    void Start() {
        socket_.set_option(tcp::no_delay(true));
        lastActivity_ = std::chrono::steady_clock::now();
        WaitForIdle(options_.idleTimeout);
        Read();
    }

  private:
    void Read() {
        reading_ = true;
        socket_.async_read_some(
            asio::buffer(readBuffer_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t size) {
                self->OnRead(error, size);
            });
    }

    void OnRead(boost::system::error_code error, std::size_t size) {
        reading_ = false;
        if (error || closed_) {
            Close();
            return;
        }
        lastActivity_ = std::chrono::steady_clock::now();
        entries_.clear();
        const answer::ChunkReassembler::Result result =
            reassembler_.Feed(std::string_view(readBuffer_.data(), size), entries_);
        for (answer::ReceivedEntry& entry : entries_) {
            if (entry.kind == answer::ReceivedEntry::Kind::CloseNotice) {
                Close();
                return;
            }
            Answer(entry.payload);
        }
        if (result == answer::ChunkReassembler::Result::Discarded ||
            result == answer::ChunkReassembler::Result::Failed) {
            Close();
            return;
        }
        if (pendingBytes_ <= kMaxPendingReplyBytes) {
            Read();
        }
    }

    void Answer(std::string_view payload) {
        const std::string reply = index_.Reply(answer::DecipherText(payload, options_.cipherKey));
        messageCounter_ = answer::NextMessageCounter(messageCounter_);
        std::string wire = answer::EncodeMessage(answer::MessageTag(messageCounter_),
                                                 answer::EncipherText(reply, options_.cipherKey));
        pendingBytes_ += wire.size();
        writes_.push_back(std::move(wire));
        if (writes_.size() == 1) {
            Write();
        }
    }

    void Write() {
        asio::async_write(socket_, asio::buffer(writes_.front()),
                          [self = shared_from_this()](boost::system::error_code error,
                                                      std::size_t) { self->OnWritten(error); });
    }

    void OnWritten(boost::system::error_code error) {
        if (error) {
            Close();
            return;
        }
        pendingBytes_ -= writes_.front().size();
        writes_.pop_front();
        if (!writes_.empty()) {
            Write();
        }
        if (!reading_ && !closed_ && pendingBytes_ <= kMaxPendingReplyBytes) {
            Read();
        }
    }

    // One timer wait per idle period, not per read: when it fires early it
    // waits again for the rest of the period since the last activity.
    void WaitForIdle(std::chrono::steady_clock::duration wait) {
        idleTimer_.expires_after(wait);
        idleTimer_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            auto self = weak.lock();
            if (!self || error || self->closed_) {
                return;
            }
            const auto idleFor = std::chrono::steady_clock::now() - self->lastActivity_;
            if (idleFor >= self->options_.idleTimeout) {
                self->Close();
            } else {
                self->WaitForIdle(self->options_.idleTimeout - idleFor);
            }
        });
    }

    void Close() {
        if (closed_) {
            return;
        }
        closed_ = true;
        idleTimer_.cancel();
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::steady_timer idleTimer_;
    const AnswerIndex& index_;
    const AnswerServerOptions& options_;
    answer::ChunkReassembler reassembler_;
    std::array<char, 16384> readBuffer_{};
    std::vector<answer::ReceivedEntry> entries_;
    std::deque<std::string> writes_;
    std::size_t pendingBytes_ = 0;
    std::int32_t messageCounter_ = answer::kFirstMessageCounter;
    std::chrono::steady_clock::time_point lastActivity_;
    bool reading_ = false;
    bool closed_ = false;
};

}  // namespace

AnswerServer::AnswerServer(boost::asio::io_context& io, const AnswerIndex& index,
                           AnswerServerOptions options)
    : io_(io),
      index_(index),
      options_(std::move(options)),
      acceptor_(io, tcp::endpoint(asio::ip::make_address(options_.listenAddress), options_.port)) {
    Accept();
}

unsigned short AnswerServer::Port() const {
    return acceptor_.local_endpoint().port();
}

void AnswerServer::Stop() {
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

void AnswerServer::Accept() {
    acceptor_.async_accept(
        asio::make_strand(io_), [this](boost::system::error_code error, tcp::socket socket) {
            if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
                return;
            }
            if (!error) {
                std::make_shared<AnswerSession>(std::move(socket), index_, options_)->Start();
            }
            Accept();
        });
}

}  // namespace quorvane::services
