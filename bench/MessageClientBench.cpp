// A message round trip through MessageClient next to a plain blocking-socket
// echo of the same payload, and the processor time an idle connected client
// costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>

#include "LoopbackEchoServer.h"
#include "answer/MessageClient.h"

namespace {

using quorvane::answer::MessageClient;
using quorvane::answer::MessageHandle;
using quorvane::bench::LoopbackEchoServer;

// Counts replies the handler fetched; the benchmark thread waits on it.
class ReplyCounter {
  public:
    // The count changes under the mutex, so a waiter cannot miss it between its check and its
    // sleep.
    void Arrived() {
        {
            std::lock_guard lock(mutex_);
            ++replies_;
        }
        arrived_.notify_one();
    }
    // Waits for a running total, so a reply that came before the call counts at once. False when
    // fewer than count replies are in after 5 s.
    bool WaitFor(long count) {
        std::unique_lock lock(mutex_);
        return arrived_.wait_for(lock, std::chrono::seconds(5), [&] { return replies_ >= count; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    long replies_ = 0;
};

void BM_MessageClientRoundTrip(benchmark::State& state) {
    LoopbackEchoServer server(LoopbackEchoServer::Mode::Messages);
    MessageClient client;
    ReplyCounter counter;
    client.connect(server.port(), "127.0.0.1", false, [&](MessageHandle handle) {
        std::string payload;
        // A failed fetch is not counted, which leaves the total short and ends the wait in "no
        // reply".
        if (client.fetch(handle, payload)) {
            counter.Arrived();
        }
    });
    const std::string payload(static_cast<std::size_t>(state.range(0)), 'm');
    long sent = 0;
    for (auto _ : state) {
        client.send(payload);
        // One message is in flight at a time: the third send waits for a total of 3.
        if (!counter.WaitFor(++sent)) {
            state.SkipWithError("no reply");
            break;
        }
    }
    // Done while the locals still exist: the handler refers to client and counter, and the
    // server's destructor joins a thread that leaves its loop only when the connection ends.
    client.disconnect();
}

void BM_BlockingSocketEcho(benchmark::State& state) {
    LoopbackEchoServer server(LoopbackEchoServer::Mode::RawBytes);
    const int fd = server.ConnectRawClient();
    const std::string payload(static_cast<std::size_t>(state.range(0)), 'm');
    std::string reply(payload.size(), '\0');
    for (auto _ : state) {
        LoopbackEchoServer::WriteAll(fd, payload);
        std::size_t got = 0;
        // A stream may return the echo in pieces: after 1500 of 4096 bytes the next recv asks for
        // 2596 at offset 1500.
        while (got < reply.size()) {
            const ssize_t n = ::recv(fd, reply.data() + got, reply.size() - got, 0);
            if (n <= 0) {
                state.SkipWithError("echo lost");
                break;
            }
            got += static_cast<std::size_t>(n);
        }
    }
    ::close(fd);
}

// Covers all threads of the process, the echo server's included. 2 s and 500000000 ns give 2.5.
double ProcessCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Reports the share of one core that the client's workers use while connected
// and idle for 10 s; the echo server's thread sleeps in recv meanwhile.
void BM_IdleConnectedClient(benchmark::State& state) {
    LoopbackEchoServer server(LoopbackEchoServer::Mode::Messages);
    MessageClient client;
    client.connect(server.port(), "127.0.0.1", false, [](MessageHandle) {});
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double cpuStart = ProcessCpuSeconds();
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(10));
        cpu += ProcessCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    }
    // 0.05 s of processor time over 10 s of wall time gives 0.5.
    state.counters["cpu_percent_of_a_core"] = 100.0 * cpu / wall;
    client.disconnect();
}

// The argument is the payload size in bytes. Real time is measured because the benchmark thread
// sleeps while it waits for a reply, which its processor time would leave out.
BENCHMARK(BM_MessageClientRoundTrip)->Arg(64)->Arg(4096)->UseRealTime();
BENCHMARK(BM_BlockingSocketEcho)->Arg(64)->Arg(4096)->UseRealTime();
// A single iteration, since each one sleeps for 10 s.
BENCHMARK(BM_IdleConnectedClient)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
