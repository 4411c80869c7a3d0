#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "AnswerIndex.h"
#include "MetricsText.h"

namespace quorvane::services {

// What a server has answered since it started, for /metrics: requests, the
// questions in them by how they were answered, and how long answering took
// (from the whole request in hand to its reply framed).
//
// Any thread, without a lock; a page written meanwhile may be one request
// behind in some counts.
class ServedRequests {
  public:
    void Record(const AnsweredRequest& answered, std::chrono::nanoseconds took);
    void Write(MetricsText& page) const;

  private:
    std::atomic<std::uint64_t> requests_{0};
    std::atomic<std::uint64_t> questions_{0};
    std::atomic<std::uint64_t> exact_{0};
    std::atomic<std::uint64_t> near_{0};
    LatencyHistogram latency_;
};

}  // namespace quorvane::services
