#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvane::services {

// Builds a page in the Prometheus text exposition format (version 0.0.4):
// for each metric its HELP and TYPE lines, then its samples. Names are the
// caller's constants; the values are numbers, so nothing from outside is
// ever written into the page.
//
// Not thread-safe: one per page.
class MetricsText {
  public:
    void Counter(std::string_view name, std::string_view help, double value);
    void Gauge(std::string_view name, std::string_view help, double value);
    // A family with one sample per label value, e.g. answers{kind="exact"}.
    void Labelled(std::string_view type, std::string_view name, std::string_view help,
                  std::string_view label,
                  std::initializer_list<std::pair<std::string_view, double>> samples);
    // `buckets`: upper bounds with the cumulative count at or below each,
    // ascending; `count` is the +Inf bucket.
    void Histogram(std::string_view name, std::string_view help,
                   const std::pair<double, std::uint64_t>* buckets, std::size_t bucketCount,
                   std::uint64_t count, double sum);

    const std::string& Text() const { return text_; }

  private:
    void Header(std::string_view name, std::string_view help, std::string_view type);
    void Sample(std::string_view name, std::string_view labels, double value);

    std::string text_;
};

// Durations observed into fixed buckets, from 100 µs to 1 s: a request the
// service answers takes tens of microseconds, a slow one milliseconds.
//
// Observe() from any thread, without a lock; a page written meanwhile may
// count an observation in one bucket and not yet in the sum.
class LatencyHistogram {
  public:
    static constexpr std::array<double, 12> kUpperBounds = {
        0.0001, 0.00025, 0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 1.0};

    void Observe(std::chrono::nanoseconds duration);
    void Write(MetricsText& page, std::string_view name, std::string_view help) const;

  private:
    std::array<std::atomic<std::uint64_t>, kUpperBounds.size()> buckets_{};  // not cumulative
    std::atomic<std::uint64_t> count_{0};
    std::atomic<std::uint64_t> sumNanoseconds_{0};
};

}  // namespace quorvane::services
