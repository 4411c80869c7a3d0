/*
 * Runs the work in a loop on its own thread, waiting between rounds on a condition variable whose
 * two flags are guarded by one mutex.
 */
#include "PeriodicThread.h"

namespace quorvane::services {

PeriodicThread::PeriodicThread(std::chrono::milliseconds interval,
                               std::function<void(bool woken)> work)
    : interval_(interval), work_(std::move(work)), thread_([this] { Run(); }) {}

PeriodicThread::~PeriodicThread() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void PeriodicThread::Wake() {
    {
        const std::lock_guard<std::mutex> guard(lock_);
        woken_ = true;
    }
    wake_.notify_all();
}

void PeriodicThread::Run() {
    std::unique_lock<std::mutex> guard(lock_);
    while (true) {
        // The flags are tested before sleeping, so a wake that came during the last round starts
        // the next at once.
        wake_.wait_for(guard, interval_, [this] { return stopping_ || woken_; });
        if (stopping_) {
            return;
        }
        const bool woken = woken_;
        // Cleared before the work runs, so a later wake isn't lost; several wakes before this
        // point share one round.
        woken_ = false;
        guard.unlock();
        work_(woken);
        guard.lock();
    }
}

}  // namespace quorvane::services
