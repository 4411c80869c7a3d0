/*
 * Keeps one accept pending on a listening socket by letting each completion start the next. A
 * success hands the socket to the callback, an aborted client leads straight to another accept,
 * and other errors go through a timer whose expiry calls Accept again. Start must be called once:
 * a second call would run a second chain beside the first, both using the same timer and failure
 * flag.
 */
#include "AcceptLoop.h"

#include <boost/asio/strand.hpp>
#include <iostream>

namespace quorvane::services {

namespace asio = boost::asio;

template <typename Protocol>
BasicAcceptLoop<Protocol>::BasicAcceptLoop(asio::io_context& io, Acceptor& acceptor, Report report,
                                           Accepted accepted, std::chrono::milliseconds pause)
    : io_(io),
      acceptor_(acceptor),
      report_(std::move(report)),
      accepted_(std::move(accepted)),
      pause_(pause),
      pauseTimer_(io) {}

AcceptLoop::Report ReportOrStandardError(AcceptLoop::Report report, std::string program) {
    if (report) {
        return report;
    }
    return [program = std::move(program)](const std::string& line) {
        std::cerr << program << ": " << line << std::endl;
    };
}

template <typename Protocol>
void BasicAcceptLoop<Protocol>::Start() {
    Accept();
}

template <typename Protocol>
void BasicAcceptLoop<Protocol>::Accept() {
    acceptor_.async_accept(asio::make_strand(io_), [this](boost::system::error_code error,
                                                          Socket socket) {
        // The open check also catches a close that came after this accept completed but before its
        // handler ran.
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) {
            return;
        }
        // A client that gave up while waiting in the queue takes nothing with it.
        if (error == asio::error::connection_aborted) {
            Accept();
            return;
        }
        if (!error) {
            if (failing_) {
                report_("accepting connections again");
                failing_ = false;
            }
            accepted_(std::move(socket));
            Accept();
            return;
        }
        // Each failed try counts, but only the first of a run reports: ten failures in a row give
        // ten counts and one line.
        ++failures_;
        if (!failing_) {
            report_("cannot accept connections: " + error.message() + "; trying again every " +
                    std::to_string(pause_.count()) + " ms while serving the connections in hand");
            failing_ = true;
        }
        pauseTimer_.expires_after(pause_);
        pauseTimer_.async_wait([this](boost::system::error_code waitError) {
            if (!waitError) {
                Accept();
            }
        });
    });
}

// The member bodies are visible only here, so the header's extern declarations link to these two
// instantiations; another protocol needs its own line.
template class BasicAcceptLoop<asio::ip::tcp>;
template class BasicAcceptLoop<asio::local::stream_protocol>;

}  // namespace quorvane::services
