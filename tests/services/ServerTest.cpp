#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/un.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include "AnswerServer.h"
#include "UpdateServer.h"
#include "answer/AnswerRequest.h"
#include "answer/ChunkReassembler.h"
#include "answer/MessageClient.h"
#include "support/Gbk.h"
#include "support/LoopbackPeer.h"
#include "support/ScratchDir.h"
#include "support/ServiceThreads.h"
#include "support/WireBytes.h"

namespace quorvane::services {
namespace {

using namespace std::chrono_literals;
using test::G;

constexpr const char* kKey = "test-key";

using test::ReplyClient;
using test::ServiceThreads;
using ServiceThreads = test::ServiceThreads;

class AnswerServerTest : public ::testing::Test {
  protected:
    // Sessions refer to the server: the thread that runs them stops first.
    ~AnswerServerTest() override { service_.Stop(); }

    void Start(std::chrono::milliseconds idle = 5s, std::size_t maxFrame = 1024 * 1024,
               int threads = 1) {
        options.port = 0;
        options.idleTimeout = idle;
        options.maxFrameBytes = maxFrame;
        options.cipherKey = kKey;
        server_ = std::make_unique<AnswerServer>(service_.io, bank_, options);
        service_.Start(threads);
    }
    int Port() const { return server_->Port(); }

    // Sends raw bytes on a connection of its own; true when the service then closes it.
    bool ServiceCloses(const std::string& bytes) {
        const int fd = Dial();
        ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        const bool closed = ClosedBy(fd, 5000);
        ::close(fd);
        return closed;
    }

    int Dial() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        Connect(fd);
        return fd;
    }
    int Connect(int fd) const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(Port()));
        return ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    }

    // `count` clients at once each ask for 问题一; every one gets its answer.
    void AskFromManyClients(int count) {
        std::vector<std::unique_ptr<ReplyClient>> clients;
        for (int i = 0; i < count; ++i) {
            clients.push_back(std::make_unique<ReplyClient>(kKey));
            ASSERT_TRUE(clients.back()->Connect(Port()));
            ASSERT_TRUE(clients.back()->Ask("\r\n" + G("问题一\r\n")));
        }
        for (auto& client : clients) {
            const auto replies = client->WaitForReplies(1);
            ASSERT_EQ(replies.size(), 1u);
            EXPECT_EQ(replies[0], "1\r\n1\r\n" + G("问题一\r\n答案一\r\n"));
        }
    }

    // A request as a client sends it: enciphered, framed, in chunks.
    static std::string OnTheWire(const std::string& request) {
        return test::Chunks("0011", test::Frame("0011", answer::EncipherText(request, kKey)));
    }

    // True when the service has closed `fd` within `wait`.
    static bool ClosedBy(int fd, int waitMs) {
        pollfd entry{fd, POLLIN, 0};
        char buffer[256];
        return ::poll(&entry, 1, waitMs) > 0 && ::recv(fd, buffer, sizeof buffer, 0) <= 0;
    }

    AnswerServerOptions options;  // set before Start
    const LiveBank bank_{std::make_shared<const AnswerIndex>(
        std::vector<BankEntry>{{G("问题一"), G("答案一")}, {G("问题二"), G("答案二")}})};
    ServiceThreads service_;
    std::unique_ptr<AnswerServer> server_;
};

TEST_F(AnswerServerTest, AnswersEveryRequestOnOneConnection) {
    Start();
    ReplyClient client{kKey};
    ASSERT_TRUE(client.Connect(Port()));
    ASSERT_TRUE(client.Ask("7\r\n" + G("问题二\r\n未知\r\n")));
    ASSERT_EQ(client.WaitForReplies(1).size(), 1u);
    ASSERT_TRUE(client.Ask("7\r\n" + G("问题一\r\n")));
    const auto replies = client.WaitForReplies(2);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], "2\r\n1\r\n" + G("问题二\r\n答案二\r\n"));
    EXPECT_EQ(replies[1], "1\r\n1\r\n" + G("问题一\r\n答案一\r\n"));
}

TEST_F(AnswerServerTest, ServesManyClientsAtOnce) {
    Start();
    ASSERT_NO_FATAL_FAILURE(AskFromManyClients(30));
}

TEST_F(AnswerServerTest, ClosesAnIdleConnection) {
    Start(200ms);
    ReplyClient client{kKey};
    ASSERT_TRUE(client.Connect(Port()));
    EXPECT_TRUE(client.WaitForCloseNotice());
}

TEST_F(AnswerServerTest, ClosesOnlyTheConnectionThatMisbehaves) {
    Start(5s, 1000);
    ReplyClient wellBehaved{kKey};
    ASSERT_TRUE(wellBehaved.Connect(Port()));
    struct Case {
        std::string name;
        std::string bytes;
    };
    const Case cases[] = {
        {"random bytes", std::string(64, '\x5A')},
        {"a frame longer than the cap", test::Chunk("0011", 5000, 0, std::string(100, 'x'))},
        {"a negative data length",
         "EMSG0011" + test::LittleEndian(10) + test::LittleEndian(0) + test::LittleEndian(-4)},
        {"a close notice", test::Chunk("0011", 20, 0, "<Msg0011>0</Msg0011>")},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(ServiceCloses(c.bytes)) << c.name;
    }
    ASSERT_TRUE(wellBehaved.Ask("\r\n" + G("问题二\r\n")));
    const auto replies = wellBehaved.WaitForReplies(1);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0], "1\r\n1\r\n" + G("问题二\r\n答案二\r\n"));
}

TEST_F(AnswerServerTest, RefusesConnectionsBeyondTheCap) {
    options.maxConnections = 2;
    Start();
    ReplyClient first{kKey}, second{kKey};
    ASSERT_TRUE(first.Connect(Port()));
    ASSERT_TRUE(second.Connect(Port()));
    ASSERT_TRUE(second.Ask("\r\n" + G("问题一\r\n")));
    ASSERT_EQ(second.WaitForReplies(1).size(), 1u);  // both are admitted by now
    const int third = Dial();
    EXPECT_TRUE(ClosedBy(third, 5000));
    ::close(third);
    ASSERT_TRUE(first.Ask("\r\n" + G("问题二\r\n")));
    EXPECT_EQ(first.WaitForReplies(1).size(), 1u);
}

TEST_F(AnswerServerTest, UnderMemoryPressureClosesTheOldestUnfinishedRequest) {
    options.maxBufferedBytes = 200 * 1024;
    Start();
    // Two clients each leave a ~100 KB request unfinished; together they pass
    // the budget, so the one that started first is closed and the other can
    // still finish its request.
    std::string questions = "7\r\n";
    while (questions.size() < 100 * 1024) {
        questions += G("问题一\r\n");
    }
    const std::string wire = OnTheWire(questions);
    const std::size_t withheld = 100;
    const int older = Dial();
    ::send(older, wire.data(), wire.size() - withheld, MSG_NOSIGNAL);
    EXPECT_FALSE(ClosedBy(older, 300)) << "alone it fits the budget";
    const int younger = Dial();
    ::send(younger, wire.data(), wire.size() - withheld, MSG_NOSIGNAL);
    EXPECT_TRUE(ClosedBy(older, 5000));

    ::send(younger, wire.data() + wire.size() - withheld, withheld, MSG_NOSIGNAL);
    pollfd entry{younger, POLLIN, 0};
    ASSERT_GT(::poll(&entry, 1, 5000), 0);
    char head[4];
    EXPECT_EQ(::recv(younger, head, sizeof head, 0), 4);
    EXPECT_EQ(std::string(head, 4), "EMSG") << "the younger request is answered";
    ::close(older);
    ::close(younger);
}

TEST_F(AnswerServerTest, HoardersOnManyThreadsAreClosedWhileGoodClientsAreAnswered) {
    options.maxBufferedBytes = 256 * 1024;
    Start(5s, 1024 * 1024, 3);
    std::string filler;
    while (filler.size() < 60 * 1024) {
        filler += G("问题一\r\n");
    }
    const std::string wire = OnTheWire(filler);
    const std::string almost = wire.substr(0, wire.size() - 100);
    std::vector<int> hoarders;
    for (int i = 0; i < 24; ++i) {
        hoarders.push_back(Dial());
        ::send(hoarders.back(), almost.data(), almost.size(), MSG_NOSIGNAL);
    }
    ASSERT_NO_FATAL_FAILURE(AskFromManyClients(6));
    // 24 holdings of ~64-128 KB cannot all fit in 256 KB.
    int closed = 0;
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    for (int fd : hoarders) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        closed += ClosedBy(fd, static_cast<int>(std::max<long>(0, left.count()))) ? 1 : 0;
        ::close(fd);
    }
    EXPECT_GE(closed, 24 - 4);
}

// Out of descriptors, a connection waiting in the listen queue cannot be
// accepted, and asking again at once fails again: the service pauses between
// tries instead of spinning on a core, answers the clients it has meanwhile,
// and takes the waiting ones once descriptors are free.
TEST_F(AnswerServerTest, OutOfDescriptorsItPausesAndServesTheConnectionsInHand) {
    // Kept in memory: writing to a stream while no descriptor is left trips
    // the undefined-behaviour checker, which needs one to look at memory.
    std::mutex reportLock;
    std::vector<std::string> reports;
    options.report = [&](const std::string& line) {
        const std::lock_guard<std::mutex> guard(reportLock);
        reports.push_back(line);
    };
    Start();
    ReplyClient inHand{kKey};
    ASSERT_TRUE(inHand.Connect(Port()));
    ASSERT_TRUE(inHand.Ask("\r\n" + G("问题一\r\n")));
    ASSERT_EQ(inHand.WaitForReplies(1).size(), 1u);
    // Sockets made now connect later, when no descriptor is left to accept them on.
    std::vector<int> waiting;
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(::socket(AF_INET, SOCK_STREAM, 0));
    }
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int lowestFree = ::dup(0);
    ::close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);  // every number below it is taken
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);

    for (const int fd : waiting) {
        EXPECT_EQ(Connect(fd), 0);
    }
    std::this_thread::sleep_for(500ms);
    const std::uint64_t failures = server_->AcceptFailures();
    ASSERT_TRUE(inHand.Ask("\r\n" + G("问题二\r\n")));
    const auto replies = inHand.WaitForReplies(2);
    ::setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_GE(failures, 1u);
    EXPECT_LE(failures, 10u) << "a pause of 100 ms between tries";
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[1], "1\r\n1\r\n" + G("问题二\r\n答案二\r\n"));

    const std::string wire = OnTheWire("\r\n" + G("问题一\r\n"));
    for (const int fd : waiting) {
        ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
        pollfd entry{fd, POLLIN, 0};
        ASSERT_GT(::poll(&entry, 1, 5000), 0);
        char head[4];
        EXPECT_EQ(::recv(fd, head, sizeof head, 0), 4);
        EXPECT_EQ(std::string(head, 4), "EMSG");
        ::close(fd);
    }
    service_.Stop();
    ASSERT_EQ(reports.size(), 2u) << "the failure once, the recovery once";
    EXPECT_EQ(reports[0].rfind("cannot accept connections: Too many open files", 0), 0u)
        << reports[0];
    EXPECT_EQ(reports[1], "accepting connections again");
}

// Draining (SIGTERM): no new connection is taken, a request still arriving
// is answered, and only then is the server drained; one that never finishes
// holds the drain up only as long as it is given.
TEST_F(AnswerServerTest, DrainingRefusesNewConnectionsAndFinishesTheRequestsInHand) {
    Start();
    const std::string wire = OnTheWire("\r\n" + G("问题一\r\n"));
    const int inHand = Dial();
    ::send(inHand, wire.data(), wire.size() - 10, MSG_NOSIGNAL);
    const int hoarder = Dial();
    ::send(hoarder, wire.data(), wire.size() - 10, MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);  // both halves are in
    ::close(hoarder);                    // it gives up: what it held is let go

    std::atomic<bool> drained{false};
    server_->Drain(5s, [&] { drained = true; });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(drained) << "a request is still arriving";
    const int late = ::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_NE(Connect(late), 0) << "no new connection is taken";
    ::close(late);

    ::send(inHand, wire.data() + wire.size() - 10, 10, MSG_NOSIGNAL);
    pollfd entry{inHand, POLLIN, 0};
    ASSERT_GT(::poll(&entry, 1, 5000), 0);
    char head[4];
    EXPECT_EQ(::recv(inHand, head, sizeof head, 0), 4);
    EXPECT_EQ(std::string(head, 4), "EMSG") << "the request in hand is answered";
    for (int i = 0; i < 250 && !drained; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(drained);
    ::close(inHand);
}

TEST_F(AnswerServerTest, ARequestThatNeverFinishesHoldsTheDrainUpOnlyAsLongAsGiven) {
    Start();
    const std::string wire = OnTheWire("\r\n" + G("问题一\r\n"));
    const int hoarder = Dial();
    ::send(hoarder, wire.data(), wire.size() - 10, MSG_NOSIGNAL);
    std::this_thread::sleep_for(100ms);
    std::atomic<bool> drained{false};
    server_->Drain(300ms, [&] { drained = true; });
    std::this_thread::sleep_for(150ms);
    EXPECT_FALSE(drained);
    for (int i = 0; i < 250 && !drained; ++i) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(drained);
    ::close(hoarder);
}

sockaddr_un UnixAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    return address;
}

// A connection to the Unix-domain socket at `path`; -1 when none is made.
int DialSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = UnixAddress(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Reads `fd` until a whole reply has come (5 s at most): its deciphered text.
std::optional<std::string> ReadReply(int fd) {
    answer::ChunkReassembler reassembler;
    std::vector<answer::ReceivedEntry> entries;
    char buffer[4096];
    while (entries.empty()) {
        pollfd entry{fd, POLLIN, 0};
        if (::poll(&entry, 1, 5000) <= 0) {
            return std::nullopt;
        }
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            return std::nullopt;
        }
        reassembler.Feed(std::string_view(buffer, static_cast<std::size_t>(got)), entries);
    }
    return answer::DecipherText(entries.front().payload, kKey).value_or("(not deciphered)");
}

TEST_F(AnswerServerTest, AnswersOnItsSocketAsOnItsPortAndStopsOnBoth) {
    const test::ScratchDir scratch;
    options.socketPath = (scratch.Path() / "answers.sock").string();
    Start();
    const std::string wire = OnTheWire("\r\n" + G("问题一\r\n"));
    const std::string expected = "1\r\n1\r\n" + G("问题一\r\n答案一\r\n");
    const int overSocket = DialSocket(options.socketPath);
    ASSERT_GE(overSocket, 0);
    const int overPort = Dial();
    for (const int fd : {overSocket, overPort}) {
        ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
        EXPECT_EQ(ReadReply(fd), expected);
        ::close(fd);
    }

    server_->Stop();
    EXPECT_EQ(DialSocket(options.socketPath), -1) << "no new connection is taken";
    service_.Stop();
    server_.reset();
    EXPECT_FALSE(std::filesystem::exists(options.socketPath)) << "its socket file is removed";
}

// What may already be at the socket path: a socket left by a server that was
// killed is taken over; a socket being listened on, or a file, stays as it is
// and the server does not start.
TEST_F(AnswerServerTest, TakesOverALeftSocketButNoLiveOneAndNoFile) {
    const test::ScratchDir scratch;
    const std::string path = (scratch.Path() / "answers.sock").string();
    const auto socketAt = [&](bool listening) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = UnixAddress(path);
        EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        if (listening) {
            ::listen(fd, 1);
            return fd;
        }
        ::close(fd);  // the file stays, nobody behind it
        return -1;
    };
    AnswerServerOptions at = options;
    at.port = 0;
    at.socketPath = path;

    const int live = socketAt(true);
    EXPECT_THROW(AnswerServer(service_.io, bank_, at), AnswerServer::SocketPathError);
    EXPECT_GE(DialSocket(path), 0) << "the live socket is still there";
    ::close(live);
    std::filesystem::remove(path);

    std::ofstream(path) << "not a socket";
    EXPECT_THROW(AnswerServer(service_.io, bank_, at), AnswerServer::SocketPathError);
    EXPECT_EQ(std::filesystem::file_size(path), 12u) << "the file is left alone";
    std::filesystem::remove(path);

    socketAt(false);
    options.socketPath = path;
    Start();
    const int fd = DialSocket(path);
    ASSERT_GE(fd, 0);
    const std::string wire = OnTheWire("\r\n" + G("问题二\r\n"));
    ::send(fd, wire.data(), wire.size(), MSG_NOSIGNAL);
    EXPECT_EQ(ReadReply(fd), "1\r\n1\r\n" + G("问题二\r\n答案二\r\n"));
    ::close(fd);
}

TEST(UpdateServer, AnswersTheVersionInOneWriteAndCloses) {
    ServiceThreads service;
    UpdateServerOptions options;
    options.port = 0;
    options.newestVersion = 22;
    options.releaseNote = G("修复了若干问题");
    UpdateServer server(service.io, options);
    service.Start();

    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(server.Port());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::send(fd, "21", 2, MSG_NOSIGNAL);
    std::string reply;
    char buffer[256];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        reply.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    EXPECT_EQ(reply, "22\r\n" + G("修复了若干问题"));
}

}  // namespace
}  // namespace quorvane::services
