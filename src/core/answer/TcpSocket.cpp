// What the socket does alike on every platform; the system calls are in
// TcpSocketPosix.cpp and TcpSocketWindows.cpp.
#include "answer/TcpSocket.h"

#include <utility>

namespace quorvane::answer {

// Takes one number per round, then needs the end or a dot: "1.2.3" ends after three parts and
// fails, "1.2.3.4." fails at the dot after the fourth.
bool IsDottedIpv4(std::string_view host) {
    int parts = 0;
    while (true) {
        std::size_t digits = 0;
        int value = 0;
        while (digits < host.size() && host[digits] >= '0' && host[digits] <= '9') {
            value = value * 10 + (host[digits] - '0');
            ++digits;
        }
        if (digits == 0 || digits > 3 || value > 255) {
            return false;
        }
        ++parts;
        host.remove_prefix(digits);
        if (host.empty()) {
            return parts == 4;
        }
        if (host.front() != '.' || parts == 4) {
            return false;
        }
        host.remove_prefix(1);
    }
}

// The source is left without a handle, so its destructor cannot close the connection that moved
// here.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoSocket)) {}

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
    if (this != &other) {
        // The connection held so far must be closed first, or its handle would be lost.
        Close();
        handle_ = std::exchange(other.handle_, kNoSocket);
    }
    return *this;
}

TcpSocket::~TcpSocket() {
    Close();
}

}  // namespace quorvane::answer
