// Its own program: it replaces the global operator new to see the largest
// block the reassembler asks for while lying length fields arrive.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "answer/ChunkReassembler.h"

namespace {

// True only around the Feed calls, so what the test framework and the test's own setup allocate is
// not measured.
std::atomic<bool> tracking{false};
std::atomic<std::size_t> largestRequest{0};

}  // namespace

void* operator new(std::size_t size) {
    if (tracking.load()) {
        largestRequest.store(std::max(largestRequest.load(), size));
    }
    // malloc(0) may return null, which would look like a failure here, so a request for zero bytes
    // asks for one.
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}
// Both forms of delete are replaced, since a block from malloc has to go back through free.
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}

namespace quorvane::answer {
namespace {

std::string LittleEndian(std::uint32_t value) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

TEST(ChunkReassemblerAllocation, LyingLengthsCostNoMemoryAhead) {
    ChunkReassembler reassembler;
    std::vector<ReceivedEntry> entries;
    entries.reserve(4);
    // The header is 8 + 3 * 4 = 20 bytes; 8192 is 0x2000 and goes out as 00 20 00 00.
    const std::string lyingHeader =
        "EMSG0011" + LittleEndian(0x7FFFFFFF) + LittleEndian(0) + LittleEndian(8192);
    const std::string someData(100, 'd');

    tracking = true;
    reassembler.Feed(lyingHeader, entries);
    for (int i = 0; i < 10; ++i) {
        reassembler.Feed(someData, entries);
    }
    tracking = false;

    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(reassembler.BufferedBytes(), lyingHeader.size() + 1000);
    // Only 1020 bytes arrive, so even a buffer that doubles as it grows stays below 8192, while
    // reserving the announced 8192 fails.
    EXPECT_LT(largestRequest.load(), 8192u) << "memory was reserved from a length field";
}

}  // namespace
}  // namespace quorvane::answer
