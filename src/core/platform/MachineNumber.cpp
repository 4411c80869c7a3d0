// The hash every platform makes of the disk's identity.
#include "platform/MachineNumber.h"

namespace quorvane::platform {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    return text;
}

// Unsigned arithmetic wraps modulo 2^32, as the hash requires. The cast to uint8_t keeps bytes
// from 0x80 up from being sign-extended into the upper bits, which would make the number depend on
// the compiler's char.
std::uint32_t Fnv1a(std::string_view bytes) {
    std::uint32_t hash = 2166136261U;
    for (char byte : bytes) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619U;
    }
    return hash;
}

}  // namespace

std::int32_t MachineNumberOf(std::string_view identity) {
    identity = Trimmed(identity);
    // Tested apart because hashing no bytes would give the starting value, not 0.
    return identity.empty() ? 0 : static_cast<std::int32_t>(Fnv1a(identity));
}

}  // namespace quorvane::platform
