#pragma once

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <chrono>
#include <cstdint>
#include <string>

#include "AcceptLoop.h"
#include "BuildConstants.h"
#include "MetricsText.h"

namespace quorvane::services {

struct UpdateServerOptions {
    // Takes each line for the operator (failures to accept and the
    // recovery); empty: standard error.
    AcceptLoop::Report report;
    std::string listenAddress = "127.0.0.1";
    unsigned short port = build::kVersionServicePort;  // 0: any free port
    int newestVersion = 0;
    std::string releaseNote;  // GBK
    // How long a connection may stay silent before it is closed unanswered.
    std::chrono::milliseconds requestTimeout = std::chrono::seconds(10);
};

// Answers the start-up version check: once the client has sent its version
// number, one write of the newest version number, CR LF and the release
// note, then the connection is closed.
class UpdateServer {
  public:
    // Listens at once; throws boost::system::system_error when it cannot.
    UpdateServer(boost::asio::io_context& io, UpdateServerOptions options);

    unsigned short Port() const;
    // Accepts that failed, for want of descriptors or buffers (for tests).
    std::uint64_t AcceptFailures() const;
    // Checks answered and accepts failed, for /metrics. Any thread.
    void WriteMetrics(MetricsText& page) const;

  private:
    const UpdateServerOptions options_;
    const std::string reply_;
    boost::asio::ip::tcp::acceptor acceptor_;
    std::atomic<std::uint64_t> answered_{0};
    AcceptLoop accepting_;
};

}  // namespace quorvane::services
