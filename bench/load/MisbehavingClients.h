#pragma once

// Misbehaving clients of the answer service for the abuse runs: random
// bytes, lying lengths, half frames left hanging, senders that never read,
// silent connections (Abuser), and connections that hold a nearly whole
// 1 MiB frame for as long as the service lets them (Hoarder). Both run on one
// io_context's thread and stop opening connections once `running` is false.
#include <boost/asio.hpp>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "LoadExchanges.h"

namespace quorvane::bench {

namespace asio = boost::asio;
using asio::ip::tcp;

// Misbehaving connections, opened again and again while the run lasts.
class Abuser {
  public:
    Abuser(asio::io_context& io, tcp::endpoint service, const std::vector<Exchange>& exchanges,
           const bool& running)
        : io_(io), service_(service), exchanges_(exchanges), running_(running) {}

    void Start() {
        for (int kind = 0; kind < 5; ++kind) {
            Launch(kind);
        }
    }
    long launched = 0;

  private:
    void Launch(int kind) {
        if (!running_) {
            return;
        }
        ++launched;
        auto socket = std::make_shared<tcp::socket>(io_);
        socket->async_connect(service_, [this, socket, kind](boost::system::error_code error) {
            if (error) {
                Again(kind, socket);
                return;
            }
            auto bytes = std::make_shared<std::string>(Bytes(kind));
            asio::async_write(*socket, asio::buffer(*bytes),
                              [this, socket, kind, bytes](boost::system::error_code, std::size_t) {
                                  // Kinds 2 to 4 then leave the connection hanging for a while:
                                  // a half frame, a sender that never reads, a silent peer.
                                  Again(kind, socket);
                              });
        });
    }

    void Again(int kind, std::shared_ptr<tcp::socket> socket) {
        auto timer = std::make_shared<asio::steady_timer>(
            io_, std::chrono::milliseconds(kind >= 2 ? 300 : 20));
        timer->async_wait([this, kind, socket, timer](boost::system::error_code) {
            boost::system::error_code ignored;
            socket->close(ignored);
            Launch(kind);
        });
    }

    std::string Bytes(int kind) {
        switch (kind) {
            case 0: {  // random bytes
                std::string noise(4096, '\0');
                for (char& c : noise) {
                    c = static_cast<char>(random_());
                }
                return noise;
            }
            case 1: {  // a chunk that announces a 1 GiB frame
                std::string header = "EMSG0011";
                for (std::uint32_t value : {0x40000000U, 0U, 8192U}) {
                    for (int i = 0; i < 4; ++i) {
                        header += static_cast<char>((value >> (8 * i)) & 0xFF);
                    }
                }
                return header + std::string(8192, 'L');
            }
            case 2:  // half a request, then silence
                return exchanges_[0].requestWire.substr(0, exchanges_[0].requestWire.size() / 2);
            case 3: {  // many requests, replies never read
                std::string flood;
                for (int i = 0; i < 200; ++i) {
                    flood +=
                        exchanges_[static_cast<std::size_t>(i) % exchanges_.size()].requestWire;
                }
                return flood;
            }
            default:  // connects and says nothing
                return {};
        }
    }

    asio::io_context& io_;
    tcp::endpoint service_;
    const std::vector<Exchange>& exchanges_;
    const bool& running_;
    std::mt19937 random_{7};
};

// Connections that each hold a nearly complete 1 MiB frame for as long as the
// service lets them, and come back when it closes them.
class Hoarder : public std::enable_shared_from_this<Hoarder> {
  public:
    Hoarder(asio::io_context& io, tcp::endpoint service, const std::string& almostAFrame,
            const bool& running, long& closedByService)
        : io_(io),
          service_(service),
          bytes_(almostAFrame),
          running_(running),
          closedByService_(closedByService),
          socket_(io) {}

    void Start() {
        if (!running_) {
            return;
        }
        socket_ = tcp::socket(io_);
        socket_.async_connect(
            service_, [self = shared_from_this()](boost::system::error_code error) {
                if (error) {
                    self->Retry();
                    return;
                }
                asio::async_write(self->socket_, asio::buffer(self->bytes_),
                                  [self](boost::system::error_code, std::size_t) { self->Hold(); });
            });
    }

  private:
    void Hold() {
        socket_.async_read_some(
            asio::buffer(sink_),
            [self = shared_from_this()](boost::system::error_code error, std::size_t) {
                if (!error) {
                    self->Hold();
                    return;
                }
                ++self->closedByService_;
                self->Start();
            });
    }

    void Retry() {
        auto timer = std::make_shared<asio::steady_timer>(io_, std::chrono::milliseconds(50));
        timer->async_wait(
            [self = shared_from_this(), timer](boost::system::error_code) { self->Start(); });
    }

    asio::io_context& io_;
    tcp::endpoint service_;
    const std::string& bytes_;
    const bool& running_;
    long& closedByService_;
    tcp::socket socket_;
    std::array<char, 256> sink_{};
};

}  // namespace quorvane::bench
