#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace quorvane::services {

// A thread of its own that runs `work` every `interval`, and at once when
// woken; `work` is told whether a Wake() asked for the round. Destruction
// lets a round under way finish, starts no other, and joins the thread.
//
// Wake() may be called from any thread; `work` runs only on this one.
class PeriodicThread {
  public:
    PeriodicThread(std::chrono::milliseconds interval, std::function<void(bool woken)> work);
    ~PeriodicThread();
    PeriodicThread(const PeriodicThread&) = delete;
    PeriodicThread& operator=(const PeriodicThread&) = delete;

    void Wake();

  private:
    void Run();

    const std::chrono::milliseconds interval_;
    const std::function<void(bool)> work_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: it starts once everything it uses is made
};

}  // namespace quorvane::services
