/*
 * Answers plain-text health and metrics requests over HTTP on a thread of its own. The constructor
 * binds the port, starts accepting and then starts the thread; an accepted socket goes to Serve(),
 * which makes a Session that reads one request, answers it and ends. A Session is kept alive by
 * the handler of its pending read or write, while the listener holds weak pointers so that it can
 * close the oldest at the cap. Accepting, serving and the callbacks share that one thread, so the
 * session list needs no lock.
 */
#include "StatusListener.h"

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <charconv>
#include <memory>

namespace quorvane::services {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr std::size_t kMaxRequestBytes = 8 * 1024;
constexpr std::size_t kMaxConnections = 64;
constexpr auto kRequestTimeout = std::chrono::seconds(5);

}  // namespace

class StatusListener::Session : public std::enable_shared_from_this<Session> {
  public:
    Session(tcp::socket socket, const StatusListenerOptions& options)
        : stream_(std::move(socket)), options_(options) {}

    // Ends it now, whatever it was waiting for.
    void Close() {
        beast::error_code ignored;
        // The pending read or write then completes with an error, and its handler lets go of the
        // session.
        stream_.socket().close(ignored);
    }

    void Start() {
        parser_.header_limit(kMaxRequestBytes);
        parser_.body_limit(kMaxRequestBytes);
        // One deadline for the whole exchange: it is not set again before the reply, so the 5
        // seconds cover the read and the write together.
        stream_.expires_after(kRequestTimeout);
        http::async_read(stream_, buffer_, parser_,
                         [self = shared_from_this()](beast::error_code error, std::size_t) {
                             // After an error, a passed deadline or limit included, nothing is
                             // sent: the handler held the last reference, so the session ends and
                             // its socket closes.
                             if (!error) {
                                 self->Respond(self->parser_.get());
                             }
                         });
    }

  private:
    void Respond(const http::request<http::string_body>& request) {
        response_.version(request.version());
        // Comes after the version, which decides how closing is announced: HTTP/1.1 needs a
        // "Connection: close" header.
        response_.keep_alive(false);
        response_.set(http::field::server, options_.program);
        response_.set(http::field::cache_control, "no-store");
        response_.set(http::field::content_type, "text/plain; charset=utf-8");
        const beast::string_view target = request.target();
        // Cuts off a query, so /metrics?x=1 is served as /metrics. Without a '?' find() gives npos
        // and substr() keeps the whole target.
        const beast::string_view path = target.substr(0, target.find('?'));
        if (request.method() != http::verb::get && request.method() != http::verb::head) {
            response_.result(http::status::method_not_allowed);
            response_.set(http::field::allow, "GET, HEAD");
            response_.body() = "only GET and HEAD are served\n";
        } else if (path == "/health") {
            HealthReport health = options_.health();
            response_.result(health.ready ? http::status::ok : http::status::service_unavailable);
            response_.body() = std::move(health.body);
        } else if (path == "/metrics") {
            response_.result(http::status::ok);
            response_.set(http::field::content_type, "text/plain; version=0.0.4; charset=utf-8");
            response_.body() = options_.metrics();
        } else {
            response_.result(http::status::not_found);
            response_.body() = "served here: /health and /metrics\n";
        }
        // Derives Content-Length from the body, so it must run before a HEAD reply's body is
        // emptied.
        response_.prepare_payload();
        if (request.method() == http::verb::head) {
            response_.body().clear();  // Content-Length stays the GET one's
        }
        http::async_write(stream_, response_,
                          [self = shared_from_this()](beast::error_code, std::size_t) {
                              beast::error_code ignored;
                              // Tells the client that the reply is over; the socket itself closes
                              // when this handler is done and frees the session.
                              self->stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
                          });
    }

    beast::tcp_stream stream_;
    // Belongs to the listener, which declares it before io_: handlers still pending at shutdown
    // are destroyed with io_, while the options still exist.
    const StatusListenerOptions& options_;
    beast::flat_buffer buffer_{kMaxRequestBytes};
    http::request_parser<http::string_body> parser_;
    http::response<http::string_body> response_;
};

// port_ is read back from the bound acceptor, because a requested port of 0 has become a real one
// by then. The thread starts last, once what it uses is in place.
StatusListener::StatusListener(StatusListenerOptions options)
    : options_(std::move(options)),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address(options_.listenAddress), options_.port)),
      port_(acceptor_.local_endpoint().port()) {
    accepting_.emplace(io_, acceptor_,
                       ReportOrStandardError(options_.report, options_.program + " (http)"),
                       [this](tcp::socket socket) { Serve(std::move(socket)); });
    accepting_->Start();
    thread_ = std::thread([this] { io_.run(); });
}

// Beyond the cap the connection open longest is closed for the new one: a
// health check always gets through, and connections left idle on purpose
// only churn each other.
void StatusListener::Serve(tcp::socket socket) {
    // Ended sessions are dropped from the front only; one that ended behind a living one counts
    // towards the cap until it reaches the front.
    while (!sessions_.empty() && sessions_.front().expired()) {
        sessions_.pop_front();
    }
    if (sessions_.size() >= kMaxConnections) {
        if (const std::shared_ptr<Session> oldest = sessions_.front().lock()) {
            oldest->Close();
        }
        sessions_.pop_front();
    }
    auto session = std::make_shared<Session>(std::move(socket), options_);
    sessions_.push_back(session);
    session->Start();
}

StatusListener::~StatusListener() {
    // run() returns once the handler in progress is done, and join() waits for that, so the
    // callbacks are not called after the destructor.
    io_.stop();
    thread_.join();
}

// Splits at the last colon, since an IPv6 address has colons of its own: "[::1]:9100" gives "::1"
// and 9100.
std::optional<std::pair<std::string, unsigned short>> ParseListenAddress(const std::string& text) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) {
        return std::nullopt;
    }
    std::string address = text.substr(0, colon);
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    boost::system::error_code invalid;
    asio::ip::make_address(address, invalid);
    const std::string_view portText = std::string_view(text).substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // from_chars stops at the first character that is no digit, so "80x" leaves `end` short of the
    // text and is refused, while 70000 parses but exceeds 65535. Port 0 passes.
    if (invalid || error != std::errc() || end != portText.data() + portText.size() ||
        portText.empty() || port > 65535) {
        return std::nullopt;
    }
    return std::make_pair(address, static_cast<unsigned short>(port));
}

}  // namespace quorvane::services
