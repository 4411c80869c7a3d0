/*
 * Reports as a bit mask which bytes of a small set occur in a text. BytesOccurring searches byte
 * by byte through WithMemorySearch when the set has fewer than two bytes or no vector search can
 * take it. Otherwise it moves through the text once, dropping each byte from the wanted set when
 * found.
 */
#include "text/ByteScan.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "text/ByteScanPaths.h"

namespace quorvane::text {
namespace {

// Looks at the whole set so that repeats count: 'a' in "aba" gives bits 0 and 2, so 5.
unsigned BitsOf(std::string_view bytes, char byte) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == byte) {
            bits |= 1u << i;
        }
    }
    return bits;
}

}  // namespace

namespace byte_scan {

unsigned WithMemorySearch(std::string_view text, std::string_view bytes) {
    unsigned found = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (text.find(bytes[i]) != std::string_view::npos) {
            found |= 1u << i;
        }
    }
    return found;
}

}  // namespace byte_scan

unsigned BytesOccurring(std::string_view text, std::string_view bytes) {
    // The mask has one bit per byte, and a shift by 32 or more would be undefined.
    if (bytes.size() > 32) {
        throw std::length_error("BytesOccurring takes at most 32 bytes");
    }
    // Three memory searches over a page that holds none of the bytes cost
    // three times one; a vector search looks for them all in one pass.
    const std::span<const byte_scan::VectorSearch> vectorSearches = byte_scan::VectorSearches();
    if (bytes.size() < 2 || bytes.size() > byte_scan::kVectorSetSize || vectorSearches.empty()) {
        return byte_scan::WithMemorySearch(text, bytes);
    }
    const auto findAny = vectorSearches.front().findAny;
    unsigned found = 0;
    std::string missing(bytes);
    std::size_t from = 0;
    while (!missing.empty()) {
        const std::size_t at =
            missing.size() == 1 ? text.find(missing[0], from) : findAny(text, from, missing);
        if (at == std::string_view::npos) {
            break;
        }
        found |= BitsOf(bytes, text[at]);
        // Dropping the byte makes each hit a new one. For "xbxa" and the set "ab", b at 1 sets bit
        // 1, then a at 3 sets bit 0, giving 3.
        std::erase(missing, text[at]);
        from = at + 1;
    }
    return found;
}

}  // namespace quorvane::text
