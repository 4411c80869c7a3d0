/*
 * Accepts a single client on a loopback port and sends back what it receives. The constructor
 * binds, listens and reads the port back before it starts the thread, so port() and
 * ConnectRawClient() can be used as soon as it returns. In Serve() a read is either written
 * straight back or fed to a reassembler, whose finished entries are encoded and sent. The
 * destructor wakes a pending accept and joins the thread; a connected client must close first, or
 * the join waits on recv.
 */
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "answer/ChunkReassembler.h"
#include "answer/MessageFrame.h"

namespace quorvane::bench {

// Serves one connection on 127.0.0.1 from a thread of its own with blocking
// sockets: either echoes raw bytes, or answers every framed message with the
// same payload framed again.
class LoopbackEchoServer {
  public:
    enum class Mode { RawBytes, Messages };

    explicit LoopbackEchoServer(Mode mode) : mode_(mode) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        // Zeroed, so the port passed to bind is 0 and the system picks a free one.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 1);
        // The picked port is known only after bind, so it is read back here.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LoopbackEchoServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        thread_.join();
    }

    int port() const { return port_; }

    // A connected, blocking client socket with Nagle's delay switched off.
    int ConnectRawClient() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        NoDelay(fd);
        return fd;
    }

    static void NoDelay(int fd) {
        const int yes = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }

    // send may take only part of the bytes, so the view shrinks until it is empty: 10 bytes with 4
    // sent leave 6. False means a send failed with the rest unsent; empty input is true at once.
    static bool WriteAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            // MSG_NOSIGNAL makes a write to a closed peer return an error, where SIGPIPE would end
            // the process.
            const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

  private:
    void Serve() {
        const int connection = ::accept(listener_, nullptr, nullptr);
        if (connection < 0) {
            return;
        }
        NoDelay(connection);
        // Lives outside the loop because a frame may be split across reads.
        answer::ChunkReassembler reassembler;
        std::vector<char> buffer(65536);
        while (true) {
            const ssize_t got = ::recv(connection, buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                break;
            }
            const std::string_view bytes(buffer.data(), static_cast<std::size_t>(got));
            if (mode_ == Mode::RawBytes) {
                WriteAll(connection, bytes);
                continue;
            }
            std::vector<answer::ReceivedEntry> entries;
            reassembler.Feed(bytes, entries);
            for (const answer::ReceivedEntry& entry : entries) {
                WriteAll(connection, answer::EncodeMessage(entry.tag, entry.payload));
            }
        }
        ::close(connection);
    }

    Mode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::thread thread_;
};

}  // namespace quorvane::bench
