/*
 * Provides two helpers for tests with background threads: one runs an io_context on its own
 * threads and joins them at the end, the other sends enciphered requests and gathers what comes
 * back. The client's callback fills lists under a mutex, and the waiting methods sleep on a
 * condition variable until those lists are long enough.
 */
#pragma once

#include <boost/asio/io_context.hpp>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "answer/AnswerRequest.h"
#include "answer/MessageClient.h"

namespace quorvane::test {

// Runs an io_context on threads of its own for the lifetime of a test.
class ServiceThreads {
  public:
    ~ServiceThreads() { Stop(); }
    void Start(int threads = 1) {
        for (int i = 0; i < threads; ++i) {
            // run() returns once the context has no work, so work must be queued before Start.
            threads_.emplace_back([this] { io.run(); });
        }
    }
    void Stop() {
        // Handlers still queued are abandoned. The joinable test lets a test call Stop itself
        // before the destructor does.
        io.stop();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    boost::asio::io_context io;

  private:
    std::vector<std::thread> threads_;
};

// A client of the answer exchange that collects the deciphered replies and
// close notices; waits end after 5 s whatever came.
class ReplyClient {
  public:
    explicit ReplyClient(std::string key) : key_(std::move(key)) {}

    bool Connect(int port) {
        return client_.connect(port, "127.0.0.1", false, [this](answer::MessageHandle handle) {
            std::string payload;
            const bool message = client_.fetch(handle, payload);
            // Locked only after the fetch, so a waiting test is not held up by it.
            std::lock_guard lock(mutex_);
            (message ? replies_ : closeNotices_)
                .push_back(answer::DecipherText(payload, key_).value_or(std::string()));
            // A payload that cannot be deciphered is kept as an empty string, so it still counts
            // towards a wait.
            changed_.notify_all();
        });
    }
    bool Ask(std::string_view request) { return client_.send(answer::EncipherText(request, key_)); }
    // The count covers all replies since the start, as none are removed: after a second request,
    // wait for 2. On a timeout the list may be shorter.
    std::vector<std::string> WaitForReplies(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return replies_.size() >= count; });
        return replies_;
    }
    bool WaitForCloseNotice() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5),
                                 [&] { return !closeNotices_.empty(); });
    }

  private:
    const std::string key_;
    answer::MessageClient client_{{std::chrono::milliseconds(50), 21}};
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> replies_;
    std::vector<std::string> closeNotices_;
};

}  // namespace quorvane::test
