#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "AnswerIndex.h"

namespace quorvane::services {

class UsageLog;

// The bank the service answers from, which a reload may replace while
// requests are being answered. A request takes the bank of the moment with
// Current() and answers wholly from it, so a reply never mixes two banks; the
// old bank lives on until the last request holding it is answered.
//
// Any thread. `usage`, when given, records every answered request and must
// outlive the LiveBank.
class LiveBank {
  public:
    explicit LiveBank(std::shared_ptr<const AnswerIndex> index, UsageLog* usage = nullptr)
        : current_(std::move(index)), usage_(usage) {}

    std::shared_ptr<const AnswerIndex> Current() const {
        const std::lock_guard<std::mutex> guard(lock_);
        return current_;
    }
    // The old bank goes with `index` when this returns, after the lock is let
    // go, unless a request still holds it.
    void Replace(std::shared_ptr<const AnswerIndex> index) {
        const std::lock_guard<std::mutex> guard(lock_);
        current_.swap(index);
    }
    UsageLog* Usage() const { return usage_; }

  private:
    mutable std::mutex lock_;
    std::shared_ptr<const AnswerIndex> current_;
    UsageLog* const usage_;
};

}  // namespace quorvane::services
