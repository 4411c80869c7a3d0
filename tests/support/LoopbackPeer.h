#pragma once

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvane::test {

// The few places where Windows Sockets and POSIX sockets differ.
namespace loopback {
#if defined(_WIN32)
using Socket = SOCKET;
using PollEntry = WSAPOLLFD;
using Length = int;  // of a send or receive
inline constexpr Socket kNoSocket = INVALID_SOCKET;
inline constexpr int kNoSignal = 0;  // Windows raises no signal for a vanished peer
inline int PollOne(PollEntry& entry, int milliseconds) {
    return ::WSAPoll(&entry, 1, milliseconds);
}
inline void CloseSocket(Socket socket) {
    ::closesocket(socket);
}
// The socket layer, started for as long as a peer lives.
struct SocketLayer {
    SocketLayer() {
        WSADATA details{};
        ::WSAStartup(MAKEWORD(2, 2), &details);
    }
    ~SocketLayer() { ::WSACleanup(); }
    SocketLayer(const SocketLayer&) = delete;
    SocketLayer& operator=(const SocketLayer&) = delete;
};
#else
using Socket = int;
using PollEntry = pollfd;
using Length = std::size_t;
inline constexpr Socket kNoSocket = -1;
inline constexpr int kNoSignal = MSG_NOSIGNAL;
inline int PollOne(PollEntry& entry, int milliseconds) {
    return ::poll(&entry, 1, milliseconds);
}
inline void CloseSocket(Socket socket) {
    ::close(socket);
}
struct SocketLayer {};
#endif
}  // namespace loopback

// The far end of a TCP connection on 127.0.0.1, driven step by step by a
// test with blocking calls that give up after a time limit.
class LoopbackPeer {
  public:
    LoopbackPeer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        const int yes = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&yes),
                     sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        socklen_t length = static_cast<socklen_t>(sizeof address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;
    ~LoopbackPeer() {
        CloseConnection();
        loopback::CloseSocket(listener_);
    }

    int port() const { return port_; }

    bool Accept(std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        if (!Wait(listener_, POLLIN, limit)) {
            return false;
        }
        CloseConnection();
        connection_ = ::accept(listener_, nullptr, nullptr);
        const int yes = 1;
        ::setsockopt(connection_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes),
                     sizeof yes);
        return connection_ != loopback::kNoSocket;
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
            const auto got = ::recv(
                connection_, buffer,
                static_cast<loopback::Length>(std::min(sizeof buffer, size - bytes.size())), 0);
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
            const auto sent =
                ::send(connection_, bytes.data(), static_cast<loopback::Length>(bytes.size()),
                       loopback::kNoSignal);
            if (sent <= 0) {
                return;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
    }

    void CloseConnection() {
        if (connection_ != loopback::kNoSocket) {
            loopback::CloseSocket(std::exchange(connection_, loopback::kNoSocket));
        }
    }

    // A port nobody listens on: this peer's, after it stopped listening.
    static int UnusedPort() {
        LoopbackPeer peer;
        return peer.port();
    }

  private:
    static bool Wait(loopback::Socket socket, short events, std::chrono::milliseconds limit) {
        loopback::PollEntry entry{socket, events, 0};
        return loopback::PollOne(entry, static_cast<int>(limit.count())) > 0;
    }

    loopback::SocketLayer socketLayer_;  // first in, last out
    loopback::Socket listener_ = loopback::kNoSocket;
    loopback::Socket connection_ = loopback::kNoSocket;
    int port_ = 0;
};

}  // namespace quorvane::test
