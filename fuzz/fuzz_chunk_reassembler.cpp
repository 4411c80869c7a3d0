// The receiving side of the answer exchange, fed a stream cut at arbitrary
// points: the first bytes choose the cap and the read sizes, the rest is the
// stream. Whatever arrives, the reassembler holds no more than the chunk in
// progress, and every delivered message came from a well-formed frame head.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <vector>

#include "answer/ChunkReassembler.h"

using quorvane::answer::ChunkReassembler;
using quorvane::answer::ReceivedEntry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool capped = input.ConsumeBool();
    const std::size_t cap = input.ConsumeIntegralInRange<std::size_t>(0, 1 << 16);
    std::vector<std::size_t> cuts;
    for (int i = input.ConsumeIntegralInRange(0, 16); i > 0; --i) {
        cuts.push_back(input.ConsumeIntegralInRange<std::size_t>(1, 64));
    }
    const std::string stream = input.ConsumeRemainingBytesAsString();

    ChunkReassembler reassembler = capped ? ChunkReassembler(cap) : ChunkReassembler();
    std::vector<ReceivedEntry> entries;
    std::string_view rest = stream;
    for (std::size_t i = 0; !rest.empty(); ++i) {
        const std::size_t take =
            cuts.empty() ? rest.size() : std::min(cuts[i % cuts.size()], rest.size());
        reassembler.Feed(rest.substr(0, take), entries);
        rest.remove_prefix(take);
        // A chunk carries at most 8192 bytes behind its 20-byte header.
        if (reassembler.BufferedBytes() > 20 + 8192) {
            std::abort();
        }
    }
    for (const ReceivedEntry& entry : entries) {
        if (entry.tag.size() != 4 || (capped && entry.payload.size() > cap)) {
            std::abort();
        }
    }

    // The whole-frame parser on the raw bytes.
    entries.clear();
    quorvane::answer::ParseFrames(stream, entries);
    for (const ReceivedEntry& entry : entries) {
        if (entry.payload.size() > stream.size()) {
            std::abort();
        }
    }
    return 0;
}
