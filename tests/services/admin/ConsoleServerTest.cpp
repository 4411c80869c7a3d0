// The console's HTTP server on a real socket: its size limits, per path,
// bad requests, and keep-alive.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "BankStore.h"
#include "Console.h"
#include "ConsoleServer.h"
#include "support/ScratchDir.h"
#include "support/ServiceThreads.h"

namespace quorvane::services::admin {
namespace {

namespace asio = boost::asio;
using asio::ip::tcp;

class ConsoleServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Expected<std::unique_ptr<BankStore>> opened =
            OpenBankStore((scratch_ / "bank.sqlite").string(), BankAccess::Create);
        ASSERT_TRUE(opened) << opened.error();
        store_ = std::move(*opened);
        console_ = std::make_unique<Console>(*store_, ConsoleOptions{});
        server_ = std::make_unique<ConsoleServer>(
            threads_.io, *console_,
            ConsoleServerOptions{"127.0.0.1", 0, [](const std::string&) {}});
        threads_.Start();
    }
    void TearDown() override { threads_.Stop(); }

    // Sends `request` whole on a new connection and reads until the server
    // closes it (or 10 s pass): every response it gave.
    std::string Exchange(const std::string& request) {
        asio::io_context io;
        tcp::socket socket(io);
        socket.connect({asio::ip::make_address("127.0.0.1"), server_->Port()});
        boost::system::error_code error;
        asio::write(socket, asio::buffer(request), error);
        std::string received;
        char chunk[4096];
        socket.non_blocking(false);
        timeval wait{10, 0};
        setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        for (;;) {
            const std::size_t size = socket.read_some(asio::buffer(chunk), error);
            if (error) {
                break;
            }
            received.append(chunk, size);
        }
        return received;
    }

    static std::string Post(const std::string& target, std::size_t bodySize,
                            const std::string& type = "application/x-www-form-urlencoded") {
        return "POST " + target +
               " HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: " + type +
               "\r\nContent-Length: " + std::to_string(bodySize) + "\r\n\r\n" +
               std::string(bodySize, 'a');
    }

    test::ScratchDir scratch_;
    std::unique_ptr<BankStore> store_;
    std::unique_ptr<Console> console_;
    test::ServiceThreads threads_;
    std::unique_ptr<ConsoleServer> server_;
};

TEST_F(ConsoleServerTest, BodiesAreLimitedByPath) {
    EXPECT_EQ(Exchange(Post("/bank/add", Console::kMaxBodyBytes + 1)).substr(0, 12),
              "HTTP/1.1 413");
    // The same size to the import reaches the console, which wants a session.
    EXPECT_EQ(
        Exchange(Post("/import", Console::kMaxBodyBytes + 1, "multipart/form-data; boundary=b"))
            .substr(0, 12),
        "HTTP/1.1 400")
        << "read whole, then refused as a malformed upload";
    EXPECT_EQ(Exchange("GET /login HTTP/1.1\r\nHost: x\r\nCookie: " + std::string(20000, 'c') +
                       "\r\n\r\n")
                  .substr(0, 12),
              "HTTP/1.1 413")
        << "a head over 16 KB";
}

TEST_F(ConsoleServerTest, ABadRequestIsRefusedAndAConnectionServesSeveral) {
    EXPECT_EQ(Exchange("NOT HTTP AT ALL\r\n\r\n").substr(0, 12), "HTTP/1.1 400");
    const std::string two = Exchange(
        "GET /login HTTP/1.1\r\nHost: x\r\n\r\n"
        "GET /static/console.css HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(two.find("HTTP/1.1 200"), 0U);
    EXPECT_NE(two.find("HTTP/1.1 200", 12), std::string::npos) << two.substr(0, 200);
    EXPECT_NE(two.find("text/css"), std::string::npos);
}

}  // namespace
}  // namespace quorvane::services::admin
