#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::answer {

// The one place that knows the operating system's socket interface: POSIX
// sockets (TcpSocketPosix.cpp) or Windows Sockets (TcpSocketWindows.cpp),
// chosen by the build. On Windows every open socket holds one start of the
// system's socket layer, taken in Connect and released in Close, so the layer
// runs exactly while a connection exists. A socket is used by one thread at a
// time, except that Shutdown may come from another while one waits.
class TcpSocket {
  public:
    enum class Wait { Ready, TimedOut, Failed };
    enum class Status { Done, WouldBlock, Closed, Failed };
    struct IoResult {
        Status status;
        std::size_t bytes;
    };

    TcpSocket() = default;
    TcpSocket(TcpSocket&& other) noexcept;
    TcpSocket& operator=(TcpSocket&& other) noexcept;
    TcpSocket(const TcpSocket&) = delete;
    TcpSocket& operator=(const TcpSocket&) = delete;
    ~TcpSocket();

    // Blocks until connected or failed. A host of four dot-separated decimal
    // parts (each 1 to 3 digits, 0 to 255) is taken as an IPv4 address; any
    // other is resolved as a host name, first IPv4 address.
    static std::optional<TcpSocket> Connect(const std::string& host, int port);

    bool SetNonBlocking();
    Wait WaitReadable(std::chrono::milliseconds limit) const;
    Wait WaitWritable(std::chrono::milliseconds limit) const;
    IoResult Read(char* buffer, std::size_t size);
    IoResult Write(const char* data, std::size_t size);
    // Ends both directions; threads waiting on the socket wake up.
    void Shutdown();
    void Close();
    bool IsOpen() const { return handle_ != kNoSocket; }

  private:
    // A POSIX descriptor or a Windows SOCKET, both of which fit; Windows'
    // INVALID_SOCKET (all bits set) reads as -1 too.
    using Handle = std::intptr_t;
    static constexpr Handle kNoSocket = -1;

    explicit TcpSocket(Handle handle) : handle_(handle) {}

    Handle handle_ = kNoSocket;
};

// The dotted-decimal form the client accepts as an address without resolving.
bool IsDottedIpv4(std::string_view host);

}  // namespace quorvane::answer
