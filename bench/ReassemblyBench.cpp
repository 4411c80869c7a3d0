// Reassembling a received message from 10240-byte reads next to a plain
// memcpy of the same bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "answer/ChunkReassembler.h"
#include "answer/MessageFrame.h"

namespace {

using quorvane::answer::ChunkReassembler;
using quorvane::answer::ReceivedEntry;

constexpr std::size_t kReadSize = 10240;

void BM_Reassembly(benchmark::State& state) {
    // Encoded once before the loop, so framing is not timed.
    const std::string wire = quorvane::answer::EncodeMessage(
        "0011", std::string(static_cast<std::size_t>(state.range(0)), 'r'));
    for (auto _ : state) {
        // New in each iteration, so no state carries over; its construction is timed.
        ChunkReassembler reassembler;
        std::vector<ReceivedEntry> entries;
        // substr shortens the last piece to what is left. A payload of 1 << 20 bytes takes at
        // least 103 reads, as 1048576 / 10240 is 102.4.
        for (std::size_t offset = 0; offset < wire.size(); offset += kReadSize) {
            reassembler.Feed(std::string_view(wire).substr(offset, kReadSize), entries);
        }
        benchmark::DoNotOptimize(entries.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

void BM_Memcpy(benchmark::State& state) {
    const std::string wire = quorvane::answer::EncodeMessage(
        "0011", std::string(static_cast<std::size_t>(state.range(0)), 'r'));
    for (auto _ : state) {
        // Allocating and zero-filling the copy is timed along with the memcpy.
        std::string copy(wire.size(), '\0');
        std::memcpy(copy.data(), wire.data(), wire.size());
        benchmark::DoNotOptimize(copy.data());
    }
    // Counts wire bytes, framing included, as BM_Reassembly does, so the two rates compare
    // directly.
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(wire.size()));
}

BENCHMARK(BM_Reassembly)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(4096)->Arg(1 << 20);

}  // namespace
