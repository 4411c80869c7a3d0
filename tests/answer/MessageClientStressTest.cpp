// A thousand connections of the message client against a loopback peer that,
// at random, replies, hangs up (after the client has seen it, or racing the
// client's own disconnect) or stalls, with random pauses on both sides. Meant
// for the ThreadSanitizer and AddressSanitizer builds as much as for the plain
// one: any data race, leak or use after free in connect, send, disconnect and
// destruction shows up here. Each run draws its own timings; a failure names
// the seed, and QUORVANE_STRESS_SEED replays it. So does a hang: a round that
// has not ended in 20 s (each takes milliseconds, its waits ten seconds at
// most) is named, and the run ends there; a round slower than a second is
// named too, as it goes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <thread>

#include "answer/MessageClient.h"
#include "answer/MessageFrame.h"
#include "support/LoopbackPeer.h"
#include "support/WireBytes.h"

namespace quorvane::answer {
namespace {

using namespace std::chrono_literals;
using test::LoopbackPeer;

enum class PeerMove {
    Reply,         // answers the request, then waits for the client to go
    HangUp,        // closes the connection; the client waits for the notice
    HangUpRacing,  // closes at a random moment while the client may be disconnecting
    Stall,         // reads the request and says nothing until the client goes
};

struct Round {
    PeerMove move;
    std::chrono::microseconds peerPause;
    std::chrono::microseconds clientPause;
    bool explicitDisconnect;  // else the destructor closes the connection
};

std::vector<Round> Plan(std::uint32_t seed, int rounds) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> move(0, 3);
    std::uniform_int_distribution<int> pause(0, 2000);
    std::vector<Round> plan;
    for (int i = 0; i < rounds; ++i) {
        plan.push_back({static_cast<PeerMove>(move(random)),
                        std::chrono::microseconds(pause(random)),
                        std::chrono::microseconds(pause(random)), random() % 2 == 0});
    }
    return plan;
}

std::uint32_t Seed() {
    if (const char* fixed = std::getenv("QUORVANE_STRESS_SEED")) {
        return static_cast<std::uint32_t>(std::strtoul(fixed, nullptr, 10));
    }
    return std::random_device{}();
}

const std::string kRequest = "request";
const std::size_t kRequestWireSize = EncodeMessage("0011", kRequest).size();

// Plays the peer's side of every round, one connection after another.
void PlayPeer(LoopbackPeer& peer, const std::vector<Round>& plan, std::atomic<int>& accepted) {
    for (const Round& round : plan) {
        if (!peer.Accept(10s)) {
            return;
        }
        ++accepted;
        switch (round.move) {
            case PeerMove::Reply:
                peer.Read(kRequestWireSize);
                std::this_thread::sleep_for(round.peerPause);
                peer.Write(test::Chunks("0011", test::Frame("0011", "reply")));
                peer.Read(1, 10s);  // until the client closes
                break;
            case PeerMove::HangUp:
            case PeerMove::HangUpRacing:
                std::this_thread::sleep_for(round.peerPause);
                break;
            case PeerMove::Stall:
                peer.Read(kRequestWireSize);
                peer.Read(1, 10s);
                break;
        }
        peer.CloseConnection();
    }
}

// Ends the process when `progress` has not moved for 20 s, after `report`
// has said where it stood: a hang then names itself instead of running into
// the test runner's time limit. Stops watching when it goes.
class HangWatch {
  public:
    HangWatch(std::function<void()> report, const std::atomic<std::size_t>& progress)
        : thread_([this, report = std::move(report), &progress] {
              std::unique_lock lock(lock_);
              std::size_t seen = progress.load();
              while (!over_.wait_for(lock, 20s, [this] { return done_; })) {
                  if (progress.load() == seen) {
                      report();
                      std::fflush(stderr);
                      std::_Exit(3);
                  }
                  seen = progress.load();
              }
          }) {}
    HangWatch(const HangWatch&) = delete;
    HangWatch& operator=(const HangWatch&) = delete;
    ~HangWatch() {
        {
            std::lock_guard lock(lock_);
            done_ = true;
        }
        over_.notify_one();
        thread_.join();
    }

  private:
    std::mutex lock_;
    std::condition_variable over_;
    bool done_ = false;
    std::thread thread_;  // last: starts once the rest is made
};

TEST(MessageClientStress, AThousandRoundsOfConnectSendLoseAndDestroy) {
    const std::uint32_t seed = Seed();
    SCOPED_TRACE("QUORVANE_STRESS_SEED=" + std::to_string(seed));
    const std::vector<Round> plan = Plan(seed, 1000);
    LoopbackPeer peer;
    std::atomic<int> accepted{0};
    std::thread peerThread(PlayPeer, std::ref(peer), std::cref(plan), std::ref(accepted));

    std::atomic<std::size_t> roundsEnded{0};
    const HangWatch watch(
        [&] {
            const std::size_t round = roundsEnded.load();
            std::fprintf(stderr,
                         "round %zu (move %d) has not ended in 20 s; QUORVANE_STRESS_SEED=%u; "
                         "%d connection(s) accepted\n",
                         round, round < plan.size() ? static_cast<int>(plan[round].move) : -1, seed,
                         accepted.load());
        },
        roundsEnded);

    int failures = 0;
    for (std::size_t i = 0; i < plan.size() && failures < 5; ++i) {
        const Round& round = plan[i];
        const auto roundStart = std::chrono::steady_clock::now();
        std::atomic<int> messages{0};
        std::atomic<int> closeNotices{0};
        {
            MessageClient client({std::chrono::milliseconds(5), 21});
            ASSERT_TRUE(client.connect(peer.port(), "127.0.0.1", false,
                                       [&client, &messages, &closeNotices](MessageHandle handle) {
                                           std::string payload;
                                           ++(client.fetch(handle, payload) ? messages
                                                                            : closeNotices);
                                       }))
                << "round " << i;
            client.send(kRequest);
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            const auto waitFor = [&](const std::atomic<int>& counter) {
                while (counter.load() == 0 && std::chrono::steady_clock::now() < deadline) {
                    std::this_thread::sleep_for(200us);
                }
            };
            if (round.move == PeerMove::Reply) {
                waitFor(messages);
            } else if (round.move == PeerMove::HangUp) {
                waitFor(closeNotices);
            }
            std::this_thread::sleep_for(round.clientPause);
            if (round.explicitDisconnect) {
                client.disconnect();
            }
        }
        const int notices = closeNotices.load();
        bool ok = true;
        switch (round.move) {
            case PeerMove::Reply:
                ok = messages.load() == 1 && notices == 0;
                break;
            case PeerMove::HangUp:
                ok = notices == 1;
                break;
            case PeerMove::HangUpRacing:
                ok = notices <= 1;
                break;
            case PeerMove::Stall:
                ok = messages.load() == 0 && notices == 0;
                break;
        }
        if (!ok) {
            ++failures;
            ADD_FAILURE() << "round " << i << " (move " << static_cast<int>(round.move)
                          << "): " << messages.load() << " message(s), " << notices
                          << " close notice(s)";
        }
        if (const auto took = std::chrono::steady_clock::now() - roundStart; took > 1s) {
            std::fprintf(stderr, "round %zu (move %d) took %.1f s\n", i,
                         static_cast<int>(round.move), std::chrono::duration<double>(took).count());
        }
        ++roundsEnded;
    }
    peerThread.join();
    EXPECT_EQ(accepted.load(), static_cast<int>(plan.size()));
}

}  // namespace
}  // namespace quorvane::answer
