#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::test {

// The far end of a TCP connection on 127.0.0.1, driven step by step by a
// test with blocking calls that give up after a time limit.
class LoopbackPeer {
  public:
    LoopbackPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer() {
        CloseConnection();
        ::close(listener_);
    }

    int port() const { return port_; }

    bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (!Wait(listener_, POLLIN, limit)) {
            return false;
        }
        CloseConnection();
        connection_ = ::accept(listener_, nullptr, nullptr);
        const int yes = 1;
        ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        return connection_ >= 0;
    }

    // Exactly `size` bytes, or what came before the limit or the end of the stream.
    std::string Read(std::size_t size, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        std::string bytes;
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (bytes.size() < size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Wait(connection_, POLLIN, left)) {
                break;
            }
            char buffer[65536];
            const ssize_t got =
                ::recv(connection_, buffer, std::min(sizeof buffer, size - bytes.size()), 0);
            if (got <= 0) {
                break;
            }
            bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }

    // True when nothing arrives within the limit.
    bool Quiet(std::chrono::milliseconds limit) { return !Wait(connection_, POLLIN, limit); }

    void Write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = ::send(connection_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    void CloseConnection() {
        if (connection_ >= 0) {
            ::close(std::exchange(connection_, -1));
        }
    }

    // A port nobody listens on: this peer's, after it stopped listening.
    static int UnusedPort() {
        LoopbackPeer peer;
        return peer.port();
    }

  private:
    static bool Wait(int fd, short events, std::chrono::milliseconds limit) {
        pollfd entry{fd, events, 0};
        return ::poll(&entry, 1, static_cast<int>(limit.count())) > 0;
    }

    int listener_ = -1;
    int connection_ = -1;
    int port_ = 0;
};

}  // namespace quorvane::test
