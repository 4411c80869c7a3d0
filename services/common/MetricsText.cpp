/*
 * Turns metric values into exposition text, appended to one string in call order. The public
 * writers each emit a header and then their samples through the same two helpers, so numbers are
 * formatted alike everywhere. The latency histogram gathers observations in relaxed atomics and,
 * when written, converts its separate bucket counts to the cumulative ones the page needs.
 */
#include "MetricsText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace quorvane::services {
namespace {

void AppendNumber(std::string& text, double value) {
    // Infinities are spelled out because to_chars would write "inf", not the format's usual
    // spelling.
    if (std::isinf(value)) {
        text += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char digits[32];
    // Gives the shortest text that reads back as the same double, whatever the locale; 32
    // characters are enough for any double. Nothing is null-terminated, so the end pointer sets
    // the length.
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, written.ptr);
}

}  // namespace

void MetricsText::Header(std::string_view name, std::string_view help, std::string_view type) {
    text_.append("# HELP ").append(name).append(" ").append(help).append("\n");
    text_.append("# TYPE ").append(name).append(" ").append(type).append("\n");
}

void MetricsText::Sample(std::string_view name, std::string_view labels, double value) {
    text_.append(name).append(labels).append(" ");
    AppendNumber(text_, value);
    text_.append("\n");
}

void MetricsText::Counter(std::string_view name, std::string_view help, double value) {
    Header(name, help, "counter");
    Sample(name, "", value);
}

void MetricsText::Gauge(std::string_view name, std::string_view help, double value) {
    Header(name, help, "gauge");
    Sample(name, "", value);
}

void MetricsText::Labelled(std::string_view type, std::string_view name, std::string_view help,
                           std::string_view label,
                           std::initializer_list<std::pair<std::string_view, double>> samples) {
    // Written once for the whole family, before the loop, as the samples differ only in their
    // label value.
    Header(name, help, type);
    for (const auto& [value, number] : samples) {
        std::string labels = "{";
        labels.append(label).append("=\"").append(value).append("\"}");
        Sample(name, labels, number);
    }
}

void MetricsText::Histogram(std::string_view name, std::string_view help,
                            const std::pair<double, std::uint64_t>* buckets,
                            std::size_t bucketCount, std::uint64_t count, double sum) {
    Header(name, help, "histogram");
    const std::string bucketName = std::string(name) + "_bucket";
    for (std::size_t i = 0; i < bucketCount; ++i) {
        std::string labels = "{le=\"";
        AppendNumber(labels, buckets[i].first);
        labels += "\"}";
        Sample(bucketName, labels, static_cast<double>(buckets[i].second));
    }
    // The total doubles as the last bucket, so callers pass only finite bounds, and the same
    // figure is repeated as the count.
    Sample(bucketName, "{le=\"+Inf\"}", static_cast<double>(count));
    Sample(std::string(name) + "_sum", "", sum);
    Sample(std::string(name) + "_count", "", static_cast<double>(count));
}

void LatencyHistogram::Observe(std::chrono::nanoseconds duration) {
    const double seconds = std::chrono::duration<double>(duration).count();
    for (std::size_t i = 0; i < kUpperBounds.size(); ++i) {
        // Only the first bucket that fits is raised: 300 µs passes 0.0001 and 0.00025 and lands in
        // 0.0005. Anything over 1 s matches no bucket and shows only in the total count and sum.
        if (seconds <= kUpperBounds[i]) {
            buckets_[i].fetch_add(1, std::memory_order_relaxed);
            break;
        }
    }
    count_.fetch_add(1, std::memory_order_relaxed);
    // A negative duration adds 0 here, since casting it to unsigned would add a huge number; it
    // still counts in the first bucket.
    sumNanoseconds_.fetch_add(
        static_cast<std::uint64_t>(std::max<std::int64_t>(duration.count(), 0)),
        std::memory_order_relaxed);
}

void LatencyHistogram::Write(MetricsText& page, std::string_view name,
                             std::string_view help) const {
    std::vector<std::pair<double, std::uint64_t>> cumulative;
    std::uint64_t below = 0;
    for (std::size_t i = 0; i < kUpperBounds.size(); ++i) {
        // Running total over the separate buckets: 2, 0, 3 becomes 2, 2, 5.
        below += buckets_[i].load(std::memory_order_relaxed);
        cumulative.emplace_back(kUpperBounds[i], below);
    }
    // Read after the buckets, so the +Inf bucket is never below the last one.
    const std::uint64_t count = std::max(count_.load(std::memory_order_relaxed), below);
    // The sum is kept in whole nanoseconds and becomes seconds only here, to match the bucket
    // bounds: 1,500,000 gives 0.0015.
    page.Histogram(name, help, cumulative.data(), cumulative.size(), count,
                   static_cast<double>(sumNanoseconds_.load(std::memory_order_relaxed)) / 1e9);
}

}  // namespace quorvane::services
