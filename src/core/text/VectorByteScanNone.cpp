// Processors and compilers without our vector searches: BytesOccurring takes
// one memory search per byte.
#include "text/ByteScanPaths.h"

namespace quorvane::text::byte_scan {

std::span<const VectorSearch> VectorSearches() {
    return {};
}

}  // namespace quorvane::text::byte_scan
