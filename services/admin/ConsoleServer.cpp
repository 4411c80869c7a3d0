/*
 * Accepts sockets and runs each as a chain of asynchronous steps: an optional TLS handshake, a
 * request's head, its body, a call into the console, the response, then either the next request or
 * a slow close. Each step starts the next from its completion handler, so a connection has at most
 * one request in hand. The pending handler holds a shared pointer to its connection and is what
 * keeps it alive; the server keeps only weak pointers, for counting and closing. A deadline on the
 * TCP stream is set anew as the chain moves between phases.
 */
#include "ConsoleServer.h"

#include <array>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>
#include <type_traits>

namespace quorvane::services::admin {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using asio::ip::tcp;

constexpr std::size_t kMaxHeadBytes = 16 * 1024;
constexpr std::size_t kMaxConnections = 64;
// Limits the TLS handshake, the first request on a connection, and the sending of each response,
// each counted separately.
constexpr auto kRequestTimeout = std::chrono::seconds(30);
constexpr auto kIdleTimeout = std::chrono::seconds(60);
constexpr auto kUploadTimeout = std::chrono::minutes(5);
constexpr auto kLingerTime = std::chrono::seconds(5);

}  // namespace

namespace {

using TlsStream = beast::ssl_stream<beast::tcp_stream>;

// A connection over a plain TCP stream or a TLS one; the HTTP is the same.
template <typename Stream>
class HttpConnection : public ConsoleServer::Connection,
                       public std::enable_shared_from_this<HttpConnection<Stream>> {
    static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  public:
    // The pack is empty for a plain stream and holds the one TLS context for a TLS stream, so a
    // single constructor serves both.
    template <typename... TlsContext>
    HttpConnection(tcp::socket socket, Console& console, TlsContext&... tls)
        : stream_(std::move(socket), tls...), console_(console) {
        // The client may be gone already, in which case the address cannot be had; the overload
        // with an error code gives "unknown" instead of throwing out of the accept handler.
        beast::error_code ignored;
        const tcp::endpoint peer = Socket().remote_endpoint(ignored);
        peer_ = ignored ? std::string("unknown") : peer.address().to_string();
    }

    // Closing the socket makes a pending operation complete with an error. Its handler then lets
    // go of the last shared pointer, which destroys the connection.
    void Close() override {
        beast::error_code ignored;
        Socket().close(ignored);
    }

    // Must be called on an object already owned by a shared_ptr, since shared_from_this() throws
    // otherwise; this is why the constructor does not start the chain itself.
    void Start() {
        if constexpr (kTls) {
            Tcp().expires_after(kRequestTimeout);
            stream_.async_handshake(boost::asio::ssl::stream_base::server,
                                    [self = this->shared_from_this()](beast::error_code error) {
                                        if (error) {
                                            self->Close();
                                            return;
                                        }
                                        self->Read();
                                    });
        } else {
            Read();
        }
    }

  private:
    beast::tcp_stream& Tcp() { return beast::get_lowest_layer(stream_); }
    tcp::socket& Socket() { return Tcp().socket(); }

    void Read() {
        // A parser reads a single message, so each request gets a fresh one. buffer_ is kept, as
        // it may already hold the first bytes of the next request.
        parser_.emplace();
        parser_->header_limit(kMaxHeadBytes);
        // The parser weighs a declared length against the limit as soon as
        // the head is in, before the path is known: the upload's limit first,
        // the form's once the path says it is no upload.
        bodyLimit_ = Console::kMaxUploadBytes;
        parser_->body_limit(bodyLimit_);
        // The deadline runs from here until the whole request is in, unless HeadReceived extends
        // it for an upload. On a reused connection the 60 s therefore cover both the wait for the
        // next request and the arrival of its form.
        Tcp().expires_after(first_ ? kRequestTimeout : kIdleTimeout);
        first_ = false;
        http::async_read_header(
            stream_, buffer_, *parser_,
            [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                self->HeadReceived(error);
            });
    }

    // An upload to /import may be bigger, and slower to arrive, than a form.
    void HeadReceived(beast::error_code error) {
        if (error) {
            Received(error);
            return;
        }
        if (parser_->get().target().starts_with("/import")) {
            Tcp().expires_after(kUploadTimeout);
        } else {
            bodyLimit_ = Console::kMaxBodyBytes;
            // A declared length is refused before any more of the body is read. A chunked body
            // declares none and counts as 0 here; the limit set on the parser below stops it once
            // it grows too long. bodyLimit_ is lowered first because the 413 message quotes it.
            if (parser_->content_length().value_or(0) > bodyLimit_) {
                Received(http::error::body_limit);
                return;
            }
            parser_->body_limit(bodyLimit_);
        }
        http::async_read(stream_, buffer_, *parser_,
                         [self = this->shared_from_this()](beast::error_code failed, std::size_t) {
                             self->Received(failed);
                         });
    }

    // The end of reading a request, good or bad: HeadReceived comes here directly when the head
    // fails or the declared length is too big, otherwise the body's read does.
    void Received(beast::error_code error) {
        // The client has left, the time is up or the socket was closed on this side, so there is
        // nobody to answer.
        if (error == http::error::end_of_stream || error == beast::error::timeout ||
            error == asio::error::operation_aborted || error == asio::error::connection_reset) {
            Close();
            return;
        }
        if (error) {
            // Too big or malformed: say so, then close (what follows in the
            // stream cannot be trusted to start a request).
            const bool tooBig = error == http::error::body_limit ||
                                error == http::error::header_limit ||
                                error == http::error::buffer_overflow;
            // Counts only when tooBig holds: of the three size errors, the two that are not
            // body_limit concern the head.
            const bool headTooBig = error != http::error::body_limit;
            Send({tooBig ? 413 : 400, "text/plain; charset=utf-8", Console::SecurityHeaders(),
                  !tooBig      ? "The request is malformed.\n"
                  : headTooBig ? "The request's head is too big (at most " +
                                     std::to_string(kMaxHeadBytes / 1024) + " KB).\n"
                               : "The request is too big (at most " +
                                     std::to_string(bodyLimit_ / 1024) + " KB).\n"},
                 11, false);
            return;
        }
        http::request<http::string_body>& request = parser_->get();
        ConsoleRequest asked;
        // The console gets its own strings, since the parser's views end when the next Read()
        // replaces the parser.
        asked.method = std::string(request.method_string());
        asked.target = std::string(request.target());
        asked.cookie = std::string(request[http::field::cookie]);
        asked.contentType = std::string(request[http::field::content_type]);
        asked.body = std::move(request.body());  // an upload may be tens of MB
        asked.peer = peer_;
        // Handle() runs to its end before anything is sent, so other connections on this thread
        // wait for it.
        Send(console_.Handle(asked), request.version(), request.keep_alive());
    }

    void Send(ConsoleResponse answer, unsigned version, bool keepAlive) {
        // Starts from an empty response, or headers of the previous answer on this connection
        // would be sent again.
        response_ = {};
        response_.version(version);
        response_.result(static_cast<unsigned>(answer.status));
        response_.set(http::field::content_type, answer.contentType);
        for (const auto& [name, value] : answer.headers) {
            // insert() keeps several headers of one name, such as two Set-Cookie lines, where
            // set() would leave only the last.
            response_.insert(name, value);
        }
        response_.body() = std::move(answer.body);
        response_.keep_alive(keepAlive);
        Write();
    }

    void Write() {
        // Sets Content-Length from the body, so it must come after the body and the version are in
        // place.
        response_.prepare_payload();
        Tcp().expires_after(kRequestTimeout);
        // The write refers to response_ until it completes, which is why the response is a member
        // and not a local.
        http::async_write(stream_, response_,
                          [self = this->shared_from_this()](beast::error_code error, std::size_t) {
                              if (error) {
                                  self->Close();
                                  return;
                              }
                              if (!self->response_.keep_alive()) {
                                  self->Linger();
                                  return;
                              }
                              self->Read();
                          });
    }

    // Closing with a request's body still unread would reset the connection
    // and could discard the response on its way (a 413 above all): the
    // sending side is shut (after TLS's closing alert), and what still
    // arrives is read and dropped until the client closes, for 5 s at most.
    void Linger() {
        // Set once for the closing alert and the whole drain together; Drain() does not renew it,
        // so a client that keeps sending cannot stretch the 5 s.
        Tcp().expires_after(kLingerTime);
        if constexpr (kTls) {
            // The result is ignored: whether or not the alert went out, the TCP side is shut next.
            stream_.async_shutdown(
                [self = this->shared_from_this()](beast::error_code) { self->ShutSending(); });
        } else {
            ShutSending();
        }
    }
    void ShutSending() {
        beast::error_code ignored;
        Socket().shutdown(tcp::socket::shutdown_send, ignored);
        Drain();
    }
    void Drain() {
        // Reads the TCP stream even under TLS, as the bytes are dropped and need no decrypting.
        // The client's close and the deadline both arrive as an error and end the loop.
        Tcp().async_read_some(asio::buffer(drained_), [self = this->shared_from_this()](
                                                          beast::error_code error, std::size_t) {
            if (error) {
                self->Close();
                return;
            }
            self->Drain();
        });
    }

    Stream stream_;
    Console& console_;
    std::string peer_;
    bool first_ = true;
    std::size_t bodyLimit_ = Console::kMaxUploadBytes;  // in force for the request being read
    beast::flat_buffer buffer_;
    std::array<char, 16 * 1024> drained_{};
    std::optional<http::request_parser<http::string_body>> parser_;
    http::response<http::string_body> response_;
};

}  // namespace

// The acceptor binds and listens as it is built, and port_ is read back from it, so a configured
// port of 0 becomes the port the system chose. Accepting starts last, when the members Serve()
// uses exist.
ConsoleServer::ConsoleServer(asio::io_context& io, Console& console, ConsoleServerOptions options)
    : io_(io),
      console_(console),
      options_(std::move(options)),
      acceptor_(io, tcp::endpoint(asio::ip::make_address(options_.listenAddress), options_.port)),
      port_(acceptor_.local_endpoint().port()) {
    accepting_.emplace(io_, acceptor_, ReportOrStandardError(options_.report, "admin-service"),
                       [this](tcp::socket socket) { Serve(std::move(socket)); });
    accepting_->Start();
}

ConsoleServer::~ConsoleServer() {
    Stop();
}

// Can be called more than once, as the destructor calls it again. The connections' handlers still
// have to run on the io_context before their objects are freed.
void ConsoleServer::Stop() {
    beast::error_code ignored;
    acceptor_.close(ignored);
    for (const std::weak_ptr<Connection>& held : connections_) {
        if (const std::shared_ptr<Connection> connection = held.lock()) {
            connection->Close();
        }
    }
}

// Beyond the cap the connection open longest is closed for the new one, so
// idle connections cannot keep an operator out.
void ConsoleServer::Serve(tcp::socket socket) {
    // Finished connections leave expired pointers behind; they are dropped first so that only live
    // ones count towards the cap. With 64 live, the front one is closed and removed, and the new
    // one makes 64 again.
    std::erase_if(connections_,
                  [](const std::weak_ptr<Connection>& held) { return held.expired(); });
    if (connections_.size() >= kMaxConnections) {
        if (const std::shared_ptr<Connection> oldest = connections_.front().lock()) {
            oldest->Close();
        }
        connections_.erase(connections_.begin());
    }
    const auto open = [this](auto connection) {
        // Appending keeps the list ordered by age, which the choice of the front as the oldest
        // relies on.
        connections_.push_back(connection);
        connection->Start();
    };
    if (options_.tls) {
        open(std::make_shared<HttpConnection<TlsStream>>(std::move(socket), console_,
                                                         *options_.tls));
    } else {
        open(std::make_shared<HttpConnection<beast::tcp_stream>>(std::move(socket), console_));
    }
}

}  // namespace quorvane::services::admin
