#pragma once

#include <cstddef>
#include <span>
#include <string_view>

// The ways BytesOccurring may take, so that the tests can hold each to the
// same answers on any machine. Not for other callers.
namespace quorvane::text::byte_scan {

// One memory search per byte: any processor.
unsigned WithMemorySearch(std::string_view text, std::string_view bytes);

// The largest set a vector search takes.
inline constexpr std::size_t kVectorSetSize = 3;

// A search that compares a whole vector of the text with every wanted byte
// at once: the first position at or after `from` where `text` holds one of
// `bytes` (one to kVectorSetSize of them), or npos. Throws
// std::invalid_argument for a larger set.
struct VectorSearch {
    const char* name;
    std::size_t (*findAny)(std::string_view text, std::size_t from, std::string_view bytes);
};

// The vector searches this build can run on this processor, fastest first;
// empty where there is none. Asks the processor once, on the first call.
std::span<const VectorSearch> VectorSearches();

}  // namespace quorvane::text::byte_scan
