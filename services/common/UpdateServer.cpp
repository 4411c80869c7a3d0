/*
 * Tells each client that connects and sends something the newest version number and the release
 * note, then closes the connection. UpdateServer builds the reply once and hands every accepted
 * socket to an UpdateSession, which waits for the first bytes, writes the reply and closes, with a
 * timer running beside it. The sessions refer to the server's reply and counter, so the server
 * must exist for as long as their handlers run.
 */
#include "UpdateServer.h"

#include <array>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <memory>

namespace quorvane::services {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

class UpdateSession : public std::enable_shared_from_this<UpdateSession> {
  public:
    UpdateSession(tcp::socket socket, const std::string& reply, std::chrono::milliseconds timeout,
                  std::atomic<std::uint64_t>& answered)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          reply_(reply),
          timeout_(timeout),
          answered_(answered) {}

    void Start() {
        timer_.expires_after(timeout_);
        // The timer holds the session weakly, so a finished session is not kept until the timeout.
        // It is cancelled only in Close(), so the limit covers the write as well as the read.
        timer_.async_wait([weak = weak_from_this()](boost::system::error_code error) {
            if (auto self = weak.lock(); self && !error) {
                self->Close();
            }
        });
        // The version number the client sends is read and not needed further:
        // every client is told the newest version.
        socket_.async_read_some(
            asio::buffer(request_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (error) {
                    self->Close();
                    return;
                }
                self->Reply();
            });
    }

  private:
    void Reply() {
        // The buffer points at the server's string without copying it; the session stays alive
        // through `self` until the whole reply is sent or fails.
        asio::async_write(
            socket_, asio::buffer(reply_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (!error) {
                    ++self->answered_;
                }
                self->Close();
            });
    }

    // May run twice: when the timer closes the socket, the pending read or write fails and its
    // handler calls this again. Errors are ignored for that reason too.
    void Close() {
        timer_.cancel();
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    tcp::socket socket_;
    asio::steady_timer timer_;
    const std::string& reply_;
    const std::chrono::milliseconds timeout_;
    std::atomic<std::uint64_t>& answered_;
    std::array<char, 64> request_{};
};

}  // namespace

// The reply is put together before listening starts: version 12 with the note "x" gives "12", CR
// LF, "x". accepting_ is declared last because its callback uses reply_ and answered_.
UpdateServer::UpdateServer(boost::asio::io_context& io, UpdateServerOptions options)
    : options_(std::move(options)),
      reply_(std::to_string(options_.newestVersion) + "\r\n" + options_.releaseNote),
      acceptor_(io, tcp::endpoint(asio::ip::make_address(options_.listenAddress), options_.port)),
      accepting_(io, acceptor_, ReportOrStandardError(options_.report, "update-service"),
                 [this](tcp::socket socket) {
                     std::make_shared<UpdateSession>(std::move(socket), reply_,
                                                     options_.requestTimeout, answered_)
                         ->Start();
                 }) {
    accepting_.Start();
}

// Asks the socket rather than the options, where the port may be 0.
unsigned short UpdateServer::Port() const {
    return acceptor_.local_endpoint().port();
}

std::uint64_t UpdateServer::AcceptFailures() const {
    return accepting_.Failures();
}

void UpdateServer::WriteMetrics(MetricsText& page) const {
    page.Counter("update_checks_answered_total", "Version checks answered.",
                 static_cast<double>(answered_.load()));
    page.Counter("update_accept_failures_total",
                 "Accepts that failed for want of descriptors or buffers.",
                 static_cast<double>(accepting_.Failures()));
}

}  // namespace quorvane::services
