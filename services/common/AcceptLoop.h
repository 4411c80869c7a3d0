#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace quorvane::services {

// Accepts connections for as long as the acceptor is open and hands each, on
// a strand of its own, to `accepted`. When accepting fails (the process or
// the system out of descriptors, the kernel out of buffers) the failed
// connection stays in the listen queue and the next accept would fail at
// once: the loop pauses `pause` before it tries again instead of spinning,
// so the connections in hand are served meanwhile. The failure is reported
// once, and so is the recovery.
//
// Runs on `io`, by any number of its threads (one accept is under way at a
// time). The acceptor must outlive the loop; stop `io` before destroying
// either. For TCP (AcceptLoop) and Unix-domain sockets (LocalAcceptLoop).
template <typename Protocol>
class BasicAcceptLoop {
  public:
    using Socket = typename Protocol::socket;
    using Acceptor = typename Protocol::acceptor;
    using Accepted = std::function<void(Socket)>;
    // Takes one line for the operator; called on the loop's thread, while
    // descriptors may be out, so it should open none.
    using Report = std::function<void(const std::string&)>;

    BasicAcceptLoop(boost::asio::io_context& io, Acceptor& acceptor, Report report,
                    Accepted accepted,
                    std::chrono::milliseconds pause = std::chrono::milliseconds(100));
    BasicAcceptLoop(const BasicAcceptLoop&) = delete;
    BasicAcceptLoop& operator=(const BasicAcceptLoop&) = delete;

    void Start();
    // Accepts that failed so far (for tests).
    std::uint64_t Failures() const { return failures_.load(); }

  private:
    void Accept();

    boost::asio::io_context& io_;
    Acceptor& acceptor_;
    const Report report_;
    const Accepted accepted_;
    const std::chrono::milliseconds pause_;
    boost::asio::steady_timer pauseTimer_;
    bool failing_ = false;  // touched only by the one accept under way
    std::atomic<std::uint64_t> failures_{0};
};

using AcceptLoop = BasicAcceptLoop<boost::asio::ip::tcp>;
using LocalAcceptLoop = BasicAcceptLoop<boost::asio::local::stream_protocol>;
extern template class BasicAcceptLoop<boost::asio::ip::tcp>;
extern template class BasicAcceptLoop<boost::asio::local::stream_protocol>;

// `report`, or when it is empty, one that prints "PROGRAM: LINE" on standard error.
AcceptLoop::Report ReportOrStandardError(AcceptLoop::Report report, std::string program);

}  // namespace quorvane::services
