#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "AcceptLoop.h"

namespace quorvane::services {

// What /health says: ready (200) or not (503), and lines for whoever reads it.
struct HealthReport {
    bool ready = false;
    std::string body;
};

struct StatusListenerOptions {
    std::string listenAddress = "127.0.0.1";
    unsigned short port = 0;  // 0: any free port
    // Called for each request, on the listener's thread; they must not block
    // for long (a health check waits on them).
    std::function<HealthReport()> health;
    std::function<std::string()> metrics;  // the Prometheus text page
    AcceptLoop::Report report;             // empty: standard error
    std::string program;                   // names the report's lines
};

// A small HTTP/1.1 server for the operator's tools: GET (or HEAD) /health
// answers 200 or 503 as `health` says, /metrics the metrics page, anything
// else 404 (405 for a method other than GET and HEAD). Each connection serves
// one request and closes. A request must arrive whole within 5 s and be at
// most 8 KB; a slow or big one is closed unanswered. At most 64 connections
// are open at a time, so a flood of them costs the service little; beyond
// that the one open longest is closed, so idle connections cannot keep a
// health check out.
//
// Runs on a thread of its own, so that it answers while the service is still
// loading its bank and while its workers are busy. Listens at once; throws
// boost::system::system_error when it cannot. The destructor stops and joins
// the thread; `health` and `metrics` must stay callable until then.
class StatusListener {
  public:
    explicit StatusListener(StatusListenerOptions options);
    ~StatusListener();
    StatusListener(const StatusListener&) = delete;
    StatusListener& operator=(const StatusListener&) = delete;

    unsigned short Port() const { return port_; }

  private:
    class Session;
    void Serve(boost::asio::ip::tcp::socket socket);

    const StatusListenerOptions options_;
    boost::asio::io_context io_;
    boost::asio::ip::tcp::acceptor acceptor_;
    const unsigned short port_;
    std::optional<AcceptLoop> accepting_;
    // Oldest first; touched only on the listener's thread.
    std::deque<std::weak_ptr<Session>> sessions_;
    std::thread thread_;
};

// "ADDRESS:PORT" as --http takes it; nothing when it is not one. An IPv6
// address goes in brackets: [::1]:9100.
std::optional<std::pair<std::string, unsigned short>> ParseListenAddress(const std::string& text);

}  // namespace quorvane::services
