#pragma once

#include <array>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <memory>
#include <vector>

#include "LoadExchanges.h"
#include "answer/ChunkReassembler.h"

namespace quorvane::bench {

using Clock = std::chrono::steady_clock;

// What the clients of a run saw. Filled on the one thread that runs the
// clients' io_context.
struct LoadResults {
    Clock::time_point measureFrom;  // latencies of requests sent before it are the warm-up's
    std::vector<double> latenciesMs;
    long correct = 0;
    long wrong = 0;
    long retried = 0;          // of correct and wrong: answered only on a second connection
    long lost = 0;             // not answered even on a second connection
    long lostConnections = 0;  // connections that failed or were closed under a request
    long inFlight = 0;         // requests sent and not yet answered or lost

    // The p-th latency (0 to 1) of those measured; sorts them.
    double Percentile(double p);
    // Adds another share's counts and latencies to these.
    void Add(const LoadResults& other);
};

struct LoadClientOptions {
    // Zero: send again as soon as the reply is in (closed loop). Otherwise
    // send on a fixed schedule of this interval, starting `startOffset` after
    // connecting, and count a latency from the scheduled moment, so a late
    // send is not hidden.
    Clock::duration interval{};
    Clock::duration startOffset{};
    // A request whose connection fails or closes under it is sent once more on
    // a new connection, `retryPause` later (a user asking again is slower
    // still); without it the client stops at the first failure. The pause
    // also keeps the retry off a replica killed a moment ago: its listening
    // socket takes connections until the kernel has torn the process down.
    bool retryOnNewConnection = false;
    Clock::duration retryPause = std::chrono::milliseconds(100);
};

// One well-behaved client: request, reply, check byte for byte, again, for as
// long as `running` is true. `exchanges`, `results` and `running` must
// outlive the io_context's run.
class LoadClient : public std::enable_shared_from_this<LoadClient> {
  public:
    LoadClient(boost::asio::io_context& io, const std::vector<Exchange>& exchanges,
               LoadResults& results, const bool& running, std::size_t first,
               LoadClientOptions options);

    void Start(const boost::asio::ip::tcp::endpoint& service);

  private:
    void Connect();
    void SendWhenDue();
    void Send();
    void Read();
    void Failed();

    boost::asio::io_context& io_;
    boost::asio::ip::tcp::endpoint service_;
    boost::asio::ip::tcp::socket socket_;
    boost::asio::steady_timer pacer_;
    const std::vector<Exchange>& exchanges_;
    LoadResults& results_;
    const bool& running_;
    const LoadClientOptions options_;
    std::size_t next_;
    std::size_t current_ = 0;
    bool inFlight_ = false;  // the current request awaits its reply
    bool retrying_ = false;  // on its second connection
    bool started_ = false;   // the schedule has begun
    Clock::time_point scheduled_;
    Clock::time_point sentAt_;
    std::array<char, 65536> buffer_{};
    answer::ChunkReassembler reassembler_;
    std::vector<answer::ReceivedEntry> entries_;
};

}  // namespace quorvane::bench
