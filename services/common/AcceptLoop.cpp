#include "AcceptLoop.h"

#include <boost/asio/strand.hpp>
#include <iostream>

namespace quorvane::services {

namespace asio = boost::asio;

AcceptLoop::AcceptLoop(asio::io_context& io, asio::ip::tcp::acceptor& acceptor, std::string program,
                       Accepted accepted, std::chrono::milliseconds pause)
    : io_(io),
      acceptor_(acceptor),
      program_(std::move(program)),
      accepted_(std::move(accepted)),
      pause_(pause),
      pauseTimer_(io) {}

void AcceptLoop::Start() {
    Accept();
}

void AcceptLoop::Accept() {
    acceptor_.async_accept(asio::make_strand(io_), [this](boost::system::error_code error,
                                                          asio::ip::tcp::socket socket) {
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
                std::cerr << program_ << ": accepting connections again" << std::endl;
                failing_ = false;
            }
            accepted_(std::move(socket));
            Accept();
            return;
        }
        ++failures_;
        if (!failing_) {
            std::cerr << program_ << ": cannot accept connections: " << error.message()
                      << "; trying again every " << pause_.count()
                      << " ms while serving the connections in hand" << std::endl;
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

}  // namespace quorvane::services
