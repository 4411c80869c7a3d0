#pragma once

#include <chrono>
#include <thread>

namespace quorvane::test {

// Asks `done` every 10 ms until it says true (then true) or `limit` has
// passed (then false). Once true it is not asked again, so `done` may take
// what it found (a change notice, say). For outcomes that another thread or
// process brings about.
template <typename Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto giveUp = std::chrono::steady_clock::now() + limit;
    for (;;) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

}  // namespace quorvane::test
