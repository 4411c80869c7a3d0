#pragma once

#include <atomic>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/steady_timer.hpp>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "AcceptLoop.h"
#include "BuildConstants.h"
#include "ConnectionBudget.h"
#include "LiveBank.h"
#include "MetricsText.h"
#include "ServedRequests.h"

namespace quorvane::services {

struct AnswerServerOptions {
    // Takes each line for the operator (failures to accept and the
    // recovery); empty: standard error.
    AcceptLoop::Report report;
    std::string listenAddress = "127.0.0.1";
    unsigned short port = build::kAnswerServicePort;  // 0: any free port
    // Also serves on a Unix-domain socket at this path when set: a front on
    // the same machine reaches the service there with less of the kernel's
    // work per request than over loopback TCP.
    std::string socketPath;
    std::chrono::milliseconds idleTimeout = std::chrono::seconds(60);
    std::size_t maxFrameBytes = 1024 * 1024;
    // Connections beyond this are closed as soon as they are accepted. Each
    // costs about 20 KB besides what it buffers.
    std::size_t maxConnections = 10000;
    // Bytes all connections together may hold for unfinished requests and
    // unsent replies; see ConnectionBudget for what happens beyond it.
    std::size_t maxBufferedBytes = 256 * 1024 * 1024;
    std::string cipherKey;
};

// Serves the answer exchange: every message a client sends is a request,
// answered with one reply message; a connection ends when the client closes
// it, stays idle too long, sends a close notice, or sends anything
// malformed or too long. Beyond that, one client's conduct ends another's
// connection only through the memory budget (see ConnectionBudget).
//
// `io` may be run by any number of threads; each connection keeps to a strand
// of its own. Connections refer to the server, `bank` and the options: stop
// `io` and join its threads before the server is destroyed.
class AnswerServer {
  public:
    // Why the Unix-domain socket could not be listened on.
    class SocketPathError : public boost::system::system_error {
      public:
        using boost::system::system_error::system_error;
    };

    // Listens at once; throws boost::system::system_error when it cannot
    // listen on the TCP port, SocketPathError on the socket path. A socket
    // left at that path by a server that died is taken over; a socket
    // someone listens on, or anything that is not a socket, is left alone
    // and refused.
    AnswerServer(boost::asio::io_context& io, const LiveBank& bank, AnswerServerOptions options);
    // Removes its socket file.
    ~AnswerServer();

    // The port listened on, also after Stop().
    unsigned short Port() const;
    // Stops accepting, on the port and on the socket path.
    void Stop();
    // Stops accepting, lets the requests in hand finish (a frame still
    // arriving, a reply still being written), then calls `drained` on one of
    // `io`'s threads: when nothing is held any more, or after `longest`
    // whatever is held. Connections stay open meanwhile, so a client may
    // still ask; the caller ends them by stopping `io`. Any thread.
    void Drain(std::chrono::milliseconds longest, std::function<void()> drained);
    // Accepts that failed, for want of descriptors or buffers (for tests).
    std::uint64_t AcceptFailures() const;
    // False once Stop() or Drain() has closed the listening socket. Any thread.
    bool Accepting() const { return listening_.load(); }
    // What it has served and what it holds now, for /metrics. Any thread.
    void WriteMetrics(MetricsText& page) const;

  private:
    // Serves one accepted connection, over TCP or the socket path alike.
    void Serve(boost::asio::generic::stream_protocol::socket socket);
    void WaitForDrain(std::chrono::steady_clock::time_point giveUp, std::function<void()> drained);

    const LiveBank& bank_;
    const AnswerServerOptions options_;
    ConnectionBudget budget_;
    ServedRequests served_;
    std::atomic<bool> listening_{true};
    boost::asio::ip::tcp::acceptor acceptor_;
    AcceptLoop accepting_;
    std::optional<boost::asio::local::stream_protocol::acceptor> localAcceptor_;
    std::optional<LocalAcceptLoop> localAccepting_;
    boost::asio::steady_timer drainTimer_;
    const unsigned short port_;  // kept: the acceptor's is gone once it is closed
};

}  // namespace quorvane::services
