// TcpSocket on Windows Sockets. Each open socket holds one start of the socket
// layer (version 1.0 requested, which every Windows grants); select stands in
// for poll, as it waits on one socket and exists on every Windows version.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "answer/TcpSocket.h"

namespace quorvane::answer {
namespace {

SOCKET Native(std::intptr_t handle) {
    return static_cast<SOCKET>(handle);
}

bool StartSocketLayer() {
    WSADATA details{};
    return ::WSAStartup(MAKEWORD(1, 0), &details) == 0;
}

TcpSocket::Wait SelectFor(SOCKET socket, bool forWriting, std::chrono::milliseconds limit) {
    fd_set watched;
    FD_ZERO(&watched);
    FD_SET(socket, &watched);
    timeval wait{};
    wait.tv_sec = static_cast<long>(limit.count() / 1000);
    wait.tv_usec = static_cast<long>((limit.count() % 1000) * 1000);
    const int ready = forWriting ? ::select(0, nullptr, &watched, nullptr, &wait)
                                 : ::select(0, &watched, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR) {
        return ::WSAGetLastError() == WSAEINTR ? TcpSocket::Wait::TimedOut
                                               : TcpSocket::Wait::Failed;
    }
    // A reset or closed connection shows as readable: the next read reports it.
    return ready == 0 ? TcpSocket::Wait::TimedOut : TcpSocket::Wait::Ready;
}

bool IsTransient(int error) {
    return error == WSAEWOULDBLOCK || error == WSAEINTR || error == WSAEINPROGRESS;
}

// Needs the socket layer started.
bool ResolveIpv4(const std::string& host, in_addr& address) {
    if (IsDottedIpv4(host)) {
        // Four checked parts: inet_addr reads them as the dotted address.
        address.s_addr = ::inet_addr(host.c_str());
        return true;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return true;
}

}  // namespace

std::optional<TcpSocket> TcpSocket::Connect(const std::string& host, int port) {
    if (!StartSocketLayer()) {
        return std::nullopt;
    }
    in_addr address{};
    const SOCKET opened =
        ResolveIpv4(host, address) ? ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP) : INVALID_SOCKET;
    if (opened == INVALID_SOCKET) {
        ::WSACleanup();
        return std::nullopt;
    }
    // From here the socket owns the layer's start and releases it in Close.
    TcpSocket socket(static_cast<Handle>(opened));
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr = address;
    if (::connect(opened, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return std::nullopt;
    }
    return socket;
}

bool TcpSocket::SetNonBlocking() {
    u_long nonBlocking = 1;
    return ::ioctlsocket(Native(handle_), static_cast<long>(FIONBIO), &nonBlocking) == 0;
}

TcpSocket::Wait TcpSocket::WaitReadable(std::chrono::milliseconds limit) const {
    return SelectFor(Native(handle_), false, limit);
}

TcpSocket::Wait TcpSocket::WaitWritable(std::chrono::milliseconds limit) const {
    return SelectFor(Native(handle_), true, limit);
}

TcpSocket::IoResult TcpSocket::Read(char* buffer, std::size_t size) {
    const int got =
        ::recv(Native(handle_), buffer, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (got > 0) {
        return {Status::Done, static_cast<std::size_t>(got)};
    }
    if (got == 0) {
        return {Status::Closed, 0};
    }
    return {IsTransient(::WSAGetLastError()) ? Status::WouldBlock : Status::Failed, 0};
}

TcpSocket::IoResult TcpSocket::Write(const char* data, std::size_t size) {
    const int sent =
        ::send(Native(handle_), data, static_cast<int>(std::min<std::size_t>(size, INT_MAX)), 0);
    if (sent != SOCKET_ERROR) {
        return {Status::Done, static_cast<std::size_t>(sent)};
    }
    return {IsTransient(::WSAGetLastError()) ? Status::WouldBlock : Status::Failed, 0};
}

void TcpSocket::Shutdown() {
    if (IsOpen()) {
        ::shutdown(Native(handle_), SD_BOTH);
    }
}

void TcpSocket::Close() {
    if (IsOpen()) {
        ::closesocket(Native(std::exchange(handle_, kNoSocket)));
        ::WSACleanup();
    }
}

}  // namespace quorvane::answer
