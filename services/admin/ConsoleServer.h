#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <memory>
#include <optional>
#include <string>

#include "AcceptLoop.h"
#include "Console.h"

namespace quorvane::services::admin {

struct ConsoleServerOptions {
    std::string listenAddress = "127.0.0.1";
    unsigned short port = 20180;  // 0: any free port
    AcceptLoop::Report report;    // empty: standard error
    // Set: every connection speaks TLS (see LoadServerTls), and one that
    // does not finish its handshake within 30 s is closed. Empty: plain HTTP.
    std::shared_ptr<boost::asio::ssl::context> tls;
};

// Serves the console over HTTP/1.1 with keep-alive. A request's head may
// hold 16 KB and its body Console::kMaxBodyBytes (Console::kMaxUploadBytes
// for /import); a bigger one gets 413, a malformed one 400, and the
// connection closes. Over TLS, the same after the handshake. A request must arrive whole within 30
// s (an upload within 5 minutes); a connection idle for 60 s is closed. At most 64 connections are
// open; beyond, the one open longest is closed.
//
// Everything runs on the thread that calls Run(), one request at a time, so
// the console needs no locks. The console must outlive the server. Binds in
// the constructor; throws boost::system::system_error when it cannot.
class ConsoleServer {
  public:
    ConsoleServer(boost::asio::io_context& io, Console& console, ConsoleServerOptions options);
    ~ConsoleServer();
    ConsoleServer(const ConsoleServer&) = delete;
    ConsoleServer& operator=(const ConsoleServer&) = delete;

    unsigned short Port() const { return port_; }
    // Stops accepting; connections in hand end with the io_context.
    void Stop();

    // One connection, plain or TLS; defined with the server.
    class Connection {
      public:
        virtual ~Connection() = default;
        virtual void Close() = 0;
    };

  private:
    void Serve(boost::asio::ip::tcp::socket socket);

    boost::asio::io_context& io_;
    Console& console_;
    ConsoleServerOptions options_;
    boost::asio::ip::tcp::acceptor acceptor_;
    unsigned short port_;
    std::optional<AcceptLoop> accepting_;
    std::vector<std::weak_ptr<Connection>> connections_;  // oldest first
};

}  // namespace quorvane::services::admin
