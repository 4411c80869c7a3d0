// The one-pass search for several bytes that tells the question search which
// phrases a page can hold, on 1 MB that holds none of them: each way it can
// take on this processor, next to one memory search for one byte (the
// yardstick) and the memory searches for each byte in turn.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "text/ByteScan.h"
#include "text/ByteScanPaths.h"

namespace {

namespace byte_scan = quorvane::text::byte_scan;

constexpr std::string_view kWanted = "\xBA)\r";

// 1 MB of "1、" and 64 bytes to spare, so that a search can start off a cache line.
const std::string& Page() {
    static const std::string page = [] {
        std::string text;
        while (text.size() < 1024 * 1024 + 64) {
            text += "1\xA1\xA2";
        }
        return text;
    }();
    return page;
}

std::string_view Text(const benchmark::State& state) {
    return std::string_view(Page()).substr(static_cast<std::size_t>(state.range(0)), 1024 * 1024);
}

void Count(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1024 * 1024);
}

void BM_OneByteMemorySearch(benchmark::State& state) {
    const std::string_view text = Text(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.find('\r'));
    }
    Count(state);
}

void BM_MemorySearchPerByte(benchmark::State& state) {
    const std::string_view text = Text(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(byte_scan::WithMemorySearch(text, kWanted));
    }
    Count(state);
}

void BM_BytesOccurring(benchmark::State& state) {
    const std::string_view text = Text(state);
    for (auto _ : state) {
        benchmark::DoNotOptimize(quorvane::text::BytesOccurring(text, kWanted));
    }
    Count(state);
}

BENCHMARK(BM_OneByteMemorySearch)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemorySearchPerByte)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BytesOccurring)->Arg(0)->Arg(16)->Unit(benchmark::kMicrosecond);

// Each vector search the processor has, from a cache line and 16 bytes off one.
const bool kVectorSearchesRegistered = [] {
    for (const byte_scan::VectorSearch& search : byte_scan::VectorSearches()) {
        benchmark::RegisterBenchmark(
            (std::string("BM_VectorSearch/") + search.name).c_str(),
            [search](benchmark::State& state) {
                const std::string_view text = Text(state);
                for (auto _ : state) {
                    benchmark::DoNotOptimize(search.findAny(text, 0, kWanted));
                }
                Count(state);
            })
            ->Arg(0)
            ->Arg(16)
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
