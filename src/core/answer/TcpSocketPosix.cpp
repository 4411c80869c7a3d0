// TcpSocket on POSIX sockets: nothing to start, poll for waits, MSG_NOSIGNAL
// so that a vanished peer cannot end the program.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "answer/TcpSocket.h"

namespace quorvane::answer {
namespace {

// On POSIX the wide handle holds a plain descriptor, so narrowing it loses nothing.
int Descriptor(std::intptr_t handle) {
    return static_cast<int>(handle);
}

TcpSocket::Wait PollFor(int fd, short events, std::chrono::milliseconds limit) {
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(limit.count()));
    if (ready < 0) {
        // A signal that interrupts poll counts as a timed-out step, so a wait may end before its
        // limit without the connection being at fault.
        return errno == EINTR ? TcpSocket::Wait::TimedOut : TcpSocket::Wait::Failed;
    }
    if (ready == 0) {
        return TcpSocket::Wait::TimedOut;
    }
    // A hang-up or error shows as readable/writable: the next read or write reports it.
    return TcpSocket::Wait::Ready;
}

std::optional<in_addr> ResolveIpv4(const std::string& host) {
    in_addr address{};
    // A dotted host never goes on to the name lookup: if inet_pton refuses it, there is no
    // address.
    if (IsDottedIpv4(host)) {
        if (::inet_pton(AF_INET, host.c_str(), &address) == 1) {
            return address;
        }
        return std::nullopt;
    }
    addrinfo hints{};
    // Asking for IPv4 results alone is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // The address is copied out before freeaddrinfo releases the list it lies in.
    address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
    ::freeaddrinfo(found);
    return address;
}

}  // namespace

std::optional<TcpSocket> TcpSocket::Connect(const std::string& host, int port) {
    const std::optional<in_addr> address = ResolveIpv4(host);
    if (!address) {
        return std::nullopt;
    }
    // The wrapper owns the descriptor from here on, so each early return below closes it. A failed
    // socket call gives -1, which equals kNoSocket and reads as not open.
    TcpSocket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!socket.IsOpen()) {
        return std::nullopt;
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // The cast keeps the low 16 bits, so the caller must have checked the range: 65536 would
    // become port 0.
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr = *address;
    int result = 0;
    do {
        result = ::connect(Descriptor(socket.handle_), reinterpret_cast<const sockaddr*>(&peer),
                           sizeof peer);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        return std::nullopt;
    }
    return socket;
}

bool TcpSocket::SetNonBlocking() {
    // The present flags are read first so that adding O_NONBLOCK keeps the others.
    const int flags = ::fcntl(Descriptor(handle_), F_GETFL, 0);
    return flags >= 0 && ::fcntl(Descriptor(handle_), F_SETFL, flags | O_NONBLOCK) == 0;
}

TcpSocket::Wait TcpSocket::WaitReadable(std::chrono::milliseconds limit) const {
    return PollFor(Descriptor(handle_), POLLIN, limit);
}

TcpSocket::Wait TcpSocket::WaitWritable(std::chrono::milliseconds limit) const {
    return PollFor(Descriptor(handle_), POLLOUT, limit);
}

// The size must be above zero: recv also returns 0 for an empty buffer, which would be taken for a
// close by the peer.
TcpSocket::IoResult TcpSocket::Read(char* buffer, std::size_t size) {
    const ssize_t got = ::recv(Descriptor(handle_), buffer, size, 0);
    if (got > 0) {
        return {Status::Done, static_cast<std::size_t>(got)};
    }
    if (got == 0) {
        return {Status::Closed, 0};
    }
    // Nothing was read, but the connection still stands: the caller can wait and try again.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return {Status::WouldBlock, 0};
    }
    return {Status::Failed, 0};
}

TcpSocket::IoResult TcpSocket::Write(const char* data, std::size_t size) {
    // MSG_NOSIGNAL: a peer that has gone must not end the program with SIGPIPE.
    const ssize_t sent = ::send(Descriptor(handle_), data, size, MSG_NOSIGNAL);
    // The count may be less than size when the send buffer fills up; the caller has to go on from
    // there with the rest.
    if (sent >= 0) {
        return {Status::Done, static_cast<std::size_t>(sent)};
    }
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        return {Status::WouldBlock, 0};
    }
    return {Status::Failed, 0};
}

// Leaves the descriptor open, so its number cannot be given to another file while a thread still
// waits on it.
void TcpSocket::Shutdown() {
    if (IsOpen()) {
        ::shutdown(Descriptor(handle_), SHUT_RDWR);
    }
}

// The handle is cleared as it is closed, so a second Close or the destructor does nothing.
void TcpSocket::Close() {
    if (IsOpen()) {
        ::close(Descriptor(std::exchange(handle_, kNoSocket)));
    }
}

}  // namespace quorvane::answer
