/*
 * Drives MessageClient against a loopback peer and checks both ends: the exact bytes that reach
 * the wire and what the client's handler gets to see. The test thread plays the peer's side
 * itself, so a test connects, accepts, then reads and writes in a fixed order. Deliveries come in
 * on another thread; DeliveryLog fetches the payload there, runs an optional hook and records the
 * outcome under a mutex, and the test waits for that record. A lost connection shows up as a
 * delivery whose fetch fails.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "answer/MessageClient.h"
#include "support/Hex.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

namespace quorvane::answer {
namespace {

using namespace std::chrono_literals;
using test::Chunk;
using test::Chunks;
using test::Frame;
using test::LoopbackPeer;

// Short wait steps: the 21-step time-outs take 210 ms instead of 21 s.
constexpr MessageClient::Timing kFastTiming{std::chrono::milliseconds(10), 21};

// What the handler saw: for each call whether fetch gave a payload, and which.
class DeliveryLog {
  public:
    // A close notice is recorded with `fetched` false and the payload still "untouched", which
    // shows that a failed fetch leaves its target alone.
    struct Delivery {
        bool fetched;
        std::string payload;
    };

    // The order inside the handler matters. The fetch comes before the hook, so a hook that
    // disconnects cannot cost the payload; the record comes after it, so whatever the hook wrote
    // is complete and visible to the test once WaitFor has returned that delivery.
    MessageHandler Handler(MessageClient& client) {
        return [this, &client](MessageHandle handle) {
            std::string payload = "untouched";
            const bool fetched = client.fetch(handle, payload);
            if (inHandler) {
                inHandler(handle);
            }
            // Taken only now, so that a hook which blocks or calls into the client does not hold
            // up WaitFor or Count.
            std::lock_guard lock(mutex_);
            deliveries_.push_back({fetched, payload});
            changed_.notify_all();
        };
    }

    // The first `count` deliveries, waiting up to five seconds for them.
    std::vector<Delivery> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // On a time-out the list comes back as it stands, perhaps shorter than `count`, so callers
        // assert its size before they index it.
        changed_.wait_for(lock, 5s, [&] { return deliveries_.size() >= count; });
        return deliveries_;
    }

    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return deliveries_.size();
    }

    // Read without mutex_, so change it only while no delivery is running; the tests that need a
    // hook set it before they connect.
    std::function<void(MessageHandle)> inHandler;

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Delivery> deliveries_;
};

class MessageClientTest : public ::testing::Test {
  protected:
    // One thread can do both steps because the kernel completes the handshake for a listening
    // socket before Accept is called. A refused connect skips the Accept, which would only wait in
    // vain.
    bool Connect() {
        return client.connect(peer.port(), "127.0.0.1", false, log.Handler(client)) &&
               peer.Accept();
    }

    LoopbackPeer peer;
    MessageClient client{kFastTiming};
    DeliveryLog log;
};

TEST_F(MessageClientTest, ConnectRefusesBadArguments) {
    // Ports end at 65535, so 70000 must be refused rather than cut down to 16 bits, which would
    // give 4464.
    EXPECT_FALSE(client.connect(70000, "127.0.0.1", false, log.Handler(client)));
    EXPECT_FALSE(client.connect(-1, "127.0.0.1", false, log.Handler(client)));
    EXPECT_FALSE(client.connect(peer.port(), "127.0.0.1", false, nullptr));
    EXPECT_FALSE(
        client.connect(LoopbackPeer::UnusedPort(), "127.0.0.1", false, log.Handler(client)));
    EXPECT_FALSE(client.connect(peer.port(), "no-such-host.invalid", false, log.Handler(client)));
    EXPECT_FALSE(peer.Accept(100ms)) << "no connection may have been made";
    // The same client still connects after five refusals, this time by a name that has to be
    // resolved.
    EXPECT_TRUE(client.connect(peer.port(), "localhost", false, log.Handler(client)));
}

TEST_F(MessageClientTest, RecognisesDottedAddresses) {
    struct Case {
        std::string host;
        bool dotted;
    };
    // Four parts of one to three digits, each at most 255: "0001" is refused for its length
    // although its value would fit, and an empty part or a trailing space is refused too.
    const Case cases[] = {{"127.0.0.1", true},  {"255.255.255.255", true}, {"1.2.3", false},
                          {"1.2.3.4.5", false}, {"256.1.1.1", false},      {"1.2.3.0001", false},
                          {"1..2.3", false},    {"localhost", false},      {"1.2.3.4 ", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(IsDottedIpv4(c.host), c.dotted) << c.host;
    }
}

TEST_F(MessageClientTest, SendsByteExactChunksWithRunningTags) {
    EXPECT_FALSE(client.send("early")) << "not connected yet";
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(client.send("")) << "accepted, then dropped unsent";
    EXPECT_TRUE(client.send("hello"));
    // 45 bytes are a 20-byte header and a 25-byte frame: 9 for the opening tag, 1 for the digit,
    // 10 for the closing tag, 5 for "hello". After the magic and the tag, the header holds three
    // little-endian numbers: frame size 25 (0x19), chunk index 0, chunk size 25. Tag 0011 also
    // shows that the empty payload used up no number.
    const std::string wire = peer.Read(45);
    EXPECT_EQ(test::ToHex(wire.substr(0, 20)), "454d534730303131190000000000000019000000");
    EXPECT_EQ(wire.substr(20), "<Msg0011>5</Msg0011>hello");

    client.disconnect();
    ASSERT_TRUE(Connect());
    EXPECT_TRUE(client.send("again"));
    EXPECT_EQ(peer.Read(45).substr(20), "<Msg0012>5</Msg0012>again") << "tags run on";
}

TEST_F(MessageClientTest, ASecondConnectLeavesTheFirstConnectionInPlace) {
    ASSERT_TRUE(Connect());
    EXPECT_FALSE(client.connect(peer.port(), "127.0.0.1", false, log.Handler(client)));
    // Read from the connection accepted first: the refused call neither replaced it nor used up a
    // tag.
    EXPECT_TRUE(client.send("still"));
    EXPECT_EQ(peer.Read(45).substr(20), "<Msg0011>5</Msg0011>still");
}

TEST_F(MessageClientTest, PendingPayloadsGoOutNewestFirst) {
    // Long wait steps: the sender must not give up on the big payload while
    // the peer is not reading yet.
    MessageClient patient({std::chrono::milliseconds(500), 21});
    ASSERT_TRUE(patient.connect(peer.port(), "127.0.0.1", false, log.Handler(patient)));
    ASSERT_TRUE(peer.Accept());
    const std::size_t bigSize = 32 * 1024 * 1024;
    // The two tags without the digits take 19 bytes. 33554432 has 8 digits, so the frame is
    // 33554459 bytes, 27 more than 4096 full chunks; it travels as 4097 chunks, each with a
    // 20-byte header.
    const std::size_t bigFrame = 19 + std::to_string(bigSize).size() + bigSize;
    const std::size_t bigWire = bigFrame + 20 * ((bigFrame + 8191) / 8192);
    // The sender is held up writing a payload the peer does not read yet.
    ASSERT_TRUE(patient.send(std::string(bigSize, 'b')));
    // Gives the sender time to take up the big payload. If it were still pending when the next two
    // are queued, it would go out last and the reads below would not match.
    std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(patient.send("older"));
    ASSERT_TRUE(patient.send("newer"));
    ASSERT_EQ(peer.Read(bigWire, 20s).size(), bigWire);
    // Tags are given out when a payload is written, not when it is queued: "newer" gets 0012
    // although "older" was sent first.
    EXPECT_EQ(peer.Read(45).substr(20), "<Msg0012>5</Msg0012>newer");
    EXPECT_EQ(peer.Read(45).substr(20), "<Msg0013>5</Msg0013>older");
}

TEST_F(MessageClientTest, DeliversALargeMessageFromManySmallReads) {
    ASSERT_TRUE(Connect());
    std::string payload(20000, '\0');
    for (std::size_t i = 0; i < payload.size(); ++i) {
        // As 7 is odd, the products run through all 256 byte values, NUL and '<' included, so
        // nothing in the payload may be taken for an end or a tag.
        payload[i] = static_cast<char>(i * 7);
    }
    const std::string wire = Chunks("0021", Frame("0021", payload));
    // Pieces of 700 bytes ignore the chunk boundaries, so headers and bodies can arrive split
    // anywhere.
    for (std::size_t offset = 0; offset < wire.size(); offset += 700) {
        peer.Write(std::string_view(wire).substr(offset, 700));
        std::this_thread::sleep_for(1ms);
    }
    const auto deliveries = log.WaitFor(1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_TRUE(deliveries[0].fetched);
    EXPECT_EQ(deliveries[0].payload, payload);
    EXPECT_TRUE(peer.Quiet(50ms));
    EXPECT_EQ(log.Count(), 1u);
}

TEST_F(MessageClientTest, ALostConnectionGivesExactlyOneCloseNotice) {
    struct Case {
        std::string name;
        std::string lastWords;  // written before the peer closes
        bool peerCloses;
    };
    // In the second case the peer keeps the connection open, so the length of 0 alone must make
    // the client give up. The third offers two reasons to close, which must still add up to one
    // notice.
    const Case cases[] = {
        {"the peer hangs up", "", true},
        {"a frame of length 0", Chunk("0007", 20, 0, "<Msg0007>0</Msg0007>"), false},
        {"a frame of length 0, then the hang-up", Chunk("0007", 20, 0, "<Msg0007>0</Msg0007>"),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeliveryLog caseLog;
        MessageClient caseClient(kFastTiming);
        ASSERT_TRUE(
            caseClient.connect(peer.port(), "127.0.0.1", false, caseLog.Handler(caseClient)));
        ASSERT_TRUE(peer.Accept());
        peer.Write(c.lastWords);
        if (c.peerCloses) {
            peer.CloseConnection();
        }
        const auto deliveries = caseLog.WaitFor(1);
        ASSERT_EQ(deliveries.size(), 1u);
        EXPECT_FALSE(deliveries[0].fetched);
        EXPECT_EQ(deliveries[0].payload, "untouched");
        // Leaves time for a wrong second notice to arrive before the count is checked again.
        std::this_thread::sleep_for(50ms);
        EXPECT_EQ(caseLog.Count(), 1u);
        EXPECT_FALSE(caseClient.send("after")) << "the client is closed";
        caseClient.disconnect();  // does nothing now
        EXPECT_TRUE(
            caseClient.connect(peer.port(), "127.0.0.1", false, caseLog.Handler(caseClient)));
        ASSERT_TRUE(peer.Accept());
    }
}

TEST_F(MessageClientTest, FetchRefusesHandleZeroAndStaleHandles) {
    MessageHandle seen = 0;
    std::string zeroTarget = "kept";
    bool zeroFetched = true;
    // Asks for handle 0 while a real message is being handled, so the refusal cannot come from
    // there being nothing to fetch.
    log.inHandler = [&](MessageHandle handle) {
        seen = handle;
        zeroFetched = client.fetch(0, zeroTarget);
    };
    ASSERT_TRUE(Connect());
    peer.Write(Chunks("0031", Frame("0031", "payload")));
    ASSERT_EQ(log.WaitFor(1).size(), 1u);
    EXPECT_FALSE(zeroFetched);
    EXPECT_EQ(zeroTarget, "kept");
    std::string target = "kept";
    EXPECT_NE(seen, 0u);
    EXPECT_FALSE(client.fetch(seen, target)) << "the handle died with its handler call";
    EXPECT_EQ(target, "kept");
}

TEST_F(MessageClientTest, AStallInMidChunkLosesOnlyThatMessage) {
    ASSERT_TRUE(Connect());
    const std::string lost = Chunks("0041", Frame("0041", "lost message"));
    // The 20-byte header and 10 bytes of the body, so the client is left waiting inside a chunk.
    peer.Write(lost.substr(0, 30));
    std::this_thread::sleep_for(400ms);  // past 21 steps of 10 ms
    peer.Write(Chunks("0042", Frame("0042", "kept")));
    const auto deliveries = log.WaitFor(1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].payload, "kept");
    EXPECT_TRUE(client.send("up")) << "the connection stays up";
    EXPECT_EQ(peer.Read(42).substr(20), "<Msg0011>2</Msg0011>up");
}

TEST_F(MessageClientTest, ABadHeaderBehindAChunkFailsTheConnection) {
    std::atomic<int> closeNotices{0};
    log.inHandler = [&](MessageHandle handle) {
        std::string ignored;
        // This is the second fetch of the same handle, after the log's own. A message must yield
        // its payload again here, or it would be counted as a close notice.
        if (!client.fetch(handle, ignored)) {
            closeNotices++;
        }
    };
    ASSERT_TRUE(Connect());
    peer.Write(Chunks("0051", Frame("0051", "first")) + Chunk("0052", 5, 0, "xxxxx", "BAD!"));
    // The message may or may not come first (newest first: the close notice
    // can overtake it); the close notice ends the deliveries either way.
    EXPECT_EQ(peer.Read(1, 2s), "") << "the client closed the connection";
    EXPECT_EQ(closeNotices.load(), 1);
    EXPECT_FALSE(client.send("after"));
}

TEST_F(MessageClientTest, DisconnectFromInsideTheHandlerDoesNotWaitForItself) {
    // Runs on the thread that delivers. A disconnect that waited for that thread would never
    // return, and WaitFor below would come back empty.
    log.inHandler = [&](MessageHandle) { client.disconnect(); };
    ASSERT_TRUE(Connect());
    peer.Write(Chunks("0061", Frame("0061", "bye")));
    const auto deliveries = log.WaitFor(1);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].payload, "bye");
    EXPECT_EQ(peer.Read(1, 2s), "") << "the client closed the connection";
    // Without this, a delivery on the second connection would disconnect it again.
    log.inHandler = nullptr;
    EXPECT_TRUE(Connect());
}

TEST_F(MessageClientTest, DestructionIsSafeWhileWorkersAreBusy) {
    for (int round = 0; round < 20; ++round) {
        // Declared before the client and so still there when reset() ends it, with the handler
        // perhaps in the middle of a call.
        DeliveryLog roundLog;
        auto busy = std::make_unique<MessageClient>(kFastTiming);
        ASSERT_TRUE(busy->connect(peer.port(), "127.0.0.1", false, roundLog.Handler(*busy)));
        ASSERT_TRUE(peer.Accept());
        busy->send(std::string(100000, 's'));
        peer.Write(Chunks("0071", Frame("0071", "in flight")));
        // In even rounds the loss of the connection races the destructor; in odd rounds the
        // destructor alone ends it. Which deliveries got through is left open, so the round passes
        // by finishing.
        if (round % 2 == 0) {
            peer.CloseConnection();
        }
        busy.reset();
    }
}

TEST_F(MessageClientTest, APassiveClientKeepsWhatArrivesAndRefusesToSend) {
    // A passive client accepts a null handler, which an active one refuses.
    ASSERT_TRUE(client.connect(peer.port(), "127.0.0.1", true, nullptr));
    ASSERT_TRUE(peer.Accept());
    EXPECT_FALSE(client.send("no"));
    peer.Write(Chunks("0081", Frame("0081", "kept")) +
               Chunk("0082", 20, 0, "<Msg0082>0</Msg0082>"));
    peer.CloseConnection();
    std::this_thread::sleep_for(100ms);
    // Neither the frame of length 0 nor the hang-up frees a passive client for a new connection;
    // only disconnect() does.
    EXPECT_FALSE(client.connect(peer.port(), "127.0.0.1", true, nullptr)) << "still connected";
    client.disconnect();
    EXPECT_TRUE(client.connect(peer.port(), "127.0.0.1", false, log.Handler(client)));
}

}  // namespace
}  // namespace quorvane::answer
