/*
 * Sends ready-made requests over TCP one at a time, checks each reply against the expected payload
 * and tallies the outcome in the shared results. Connect leads to SendWhenDue, Send and Read,
 * which goes back to SendWhenDue; an error in any step goes to Failed, which reconnects or stops.
 * Each pending operation holds a shared_ptr to the client, so it must be owned by one before
 * Start, and it lives until a step starts nothing further.
 */
#include "LoadClient.h"

#include <algorithm>
#include <boost/asio/write.hpp>

namespace quorvane::bench {

namespace asio = boost::asio;
using asio::ip::tcp;

// The rank is cut down, not rounded: with five latencies and p = 0.99, 0.99 * 4 = 3.96 picks index
// 3, the second largest. A p above 1 would index past the end.
double LoadResults::Percentile(double p) {
    if (latenciesMs.empty()) {
        return 0;
    }
    std::sort(latenciesMs.begin(), latenciesMs.end());
    return latenciesMs[static_cast<std::size_t>(p * static_cast<double>(latenciesMs.size() - 1))];
}

// Keeps its own measureFrom. The latencies are appended unsorted, which is fine because Percentile
// sorts on each call.
void LoadResults::Add(const LoadResults& other) {
    latenciesMs.insert(latenciesMs.end(), other.latenciesMs.begin(), other.latenciesMs.end());
    correct += other.correct;
    wrong += other.wrong;
    retried += other.retried;
    lost += other.lost;
    lostConnections += other.lostConnections;
    inFlight += other.inFlight;
}

LoadClient::LoadClient(asio::io_context& io, const std::vector<Exchange>& exchanges,
                       LoadResults& results, const bool& running, std::size_t first,
                       LoadClientOptions options)
    : io_(io),
      socket_(io),
      pacer_(io),
      exchanges_(exchanges),
      results_(results),
      running_(running),
      options_(options),
      next_(first) {}

void LoadClient::Start(const tcp::endpoint& service) {
    service_ = service;
    Connect();
}

void LoadClient::Connect() {
    boost::system::error_code ignored;
    socket_.close(ignored);
    socket_ = tcp::socket(io_);
    // Part of a reply left from the old connection must not be joined to bytes from the new one.
    reassembler_.Reset();
    socket_.async_connect(service_, [self = shared_from_this()](boost::system::error_code error) {
        if (error) {
            self->Failed();
            return;
        }
        self->socket_.set_option(tcp::no_delay(true));
        // current_ and sentAt_ are untouched, so the latency of a retried request includes the
        // failed attempt and the pause.
        if (self->retrying_) {
            self->Send();  // the same request again, at once
            return;
        }
        // Only the first connection sets the schedule. After a reconnect the old one goes on, so
        // sends that fell due meanwhile follow without waiting.
        if (!self->started_) {
            // Paced clients spread their schedules evenly over one interval.
            self->started_ = true;
            self->scheduled_ = Clock::now() + self->options_.startOffset;
        }
        self->SendWhenDue();
    });
}

void LoadClient::SendWhenDue() {
    if (!running_) {
        return;
    }
    // Wraps around, so `first` may exceed the number of exchanges, but the list must not be empty.
    current_ = next_++ % exchanges_.size();
    inFlight_ = true;
    ++results_.inFlight;
    // With a 10 ms interval from T, the second request is due at T+10. If the first reply comes at
    // T+25, the second goes out then but is timed from T+10, so the 15 ms it waited count.
    sentAt_ = options_.interval == Clock::duration::zero() ? Clock::now() : scheduled_;
    scheduled_ += options_.interval;
    if (options_.interval == Clock::duration::zero()) {
        Send();
        return;
    }
    // A moment already past makes the wait complete at once.
    pacer_.expires_at(sentAt_);
    pacer_.async_wait([self = shared_from_this()](boost::system::error_code) { self->Send(); });
}

// Also after the run's end: a request counted in flight is sent and awaited.
void LoadClient::Send() {
    // The buffer only points into exchanges_, so those strings must stay unchanged until the write
    // is done.
    asio::async_write(socket_, asio::buffer(exchanges_[current_].requestWire),
                      [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                          if (error) {
                              self->Failed();
                              return;
                          }
                          self->Read();
                      });
}

void LoadClient::Read() {
    socket_.async_read_some(asio::buffer(buffer_), [self = shared_from_this()](
                                                       boost::system::error_code error,
                                                       std::size_t size) {
        if (error) {
            self->Failed();
            return;
        }
        self->entries_.clear();
        self->reassembler_.Feed(std::string_view(self->buffer_.data(), size), self->entries_);
        // A reply may arrive in several pieces; nothing is judged until the reassembler yields an
        // entry.
        if (self->entries_.empty()) {
            self->Read();
            return;
        }
        if (self->sentAt_ >= self->results_.measureFrom) {
            self->results_.latenciesMs.push_back(
                std::chrono::duration<double, std::milli>(Clock::now() - self->sentAt_).count());
        }
        // Two entries in one read count as wrong even if the first matches.
        const bool right =
            self->entries_.size() == 1 &&
            self->entries_[0].kind == answer::ReceivedEntry::Kind::Message &&
            self->entries_[0].payload == self->exchanges_[self->current_].expectedPayload;
        ++(right ? self->results_.correct : self->results_.wrong);
        self->inFlight_ = false;
        --self->results_.inFlight;
        if (self->retrying_) {
            ++self->results_.retried;
            self->retrying_ = false;
        }
        self->SendWhenDue();
    });
}

// The connection failed or closed: the request in flight, if any, once more on
// a new connection (when the options say so), else counted lost; then, while
// the run lasts, the next one on a new connection.
void LoadClient::Failed() {
    ++results_.lostConnections;
    if (inFlight_ && !retrying_ && options_.retryOnNewConnection) {
        retrying_ = true;
        pacer_.expires_after(options_.retryPause);
        pacer_.async_wait(
            [self = shared_from_this()](boost::system::error_code) { self->Connect(); });
        return;
    }
    // Not in flight here means the connection failed before a request was taken, so no request is
    // lost.
    if (inFlight_) {
        ++results_.lost;
        --results_.inFlight;
        inFlight_ = false;
        retrying_ = false;
    }
    if (!running_ || !options_.retryOnNewConnection) {
        return;
    }
    // A pause, so that a front with nothing behind it is not asked in a spin.
    pacer_.expires_after(std::chrono::milliseconds(20));
    pacer_.async_wait([self = shared_from_this()](boost::system::error_code) { self->Connect(); });
}

}  // namespace quorvane::bench
