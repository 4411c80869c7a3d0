/*
 * Hashes each machine's text and lets the hash choose a register and a rank, of which the register
 * keeps the highest. Adding the same text again therefore changes nothing, and merging gives the
 * same registers as adding both sets to one sketch. Estimate turns the registers into a count.
 */
#include "MachineCount.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace quorvane::services {
namespace {

// A fixed hash, so the sketches written by one build merge with another's:
// 64-bit FNV-1a, then a finaliser that spreads it over every bit.
std::uint64_t Hash(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ULL;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ULL;
    }
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdULL;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ULL;
    return hash ^ (hash >> 33);
}

}  // namespace

void MachineCount::Add(std::string_view machine) {
    const std::uint64_t hash = Hash(machine);
    const std::size_t index = hash >> (64 - kIndexBits);
    // The top 10 bits chose the register; the other 54 move up to be ranked. The bit set below
    // them stops the zero count at 54, so a rank is at most 55. A remainder starting 001 has rank
    // 3.
    const std::uint64_t rest = (hash << kIndexBits) | (1ULL << (kIndexBits - 1));
    const auto rank = static_cast<std::uint8_t>(std::countl_zero(rest) + 1);
    registers_[index] = std::max(registers_[index], rank);
}

void MachineCount::Merge(const MachineCount& other) {
    for (std::size_t i = 0; i < registers_.size(); ++i) {
        registers_[i] = std::max(registers_[i], other.registers_[i]);
    }
}

double MachineCount::Estimate() const {
    const auto m = static_cast<double>(registers_.size());
    double sum = 0;
    int zeros = 0;
    for (const std::uint8_t value : registers_) {
        sum += std::ldexp(1.0, -value);
        zeros += value == 0 ? 1 : 0;
    }
    const double raw = 0.7213 / (1 + 1.079 / m) * m * m / sum;
    // An empty sketch has a raw value near 738, but all 1024 registers are zero, so this gives
    // 1024 * log(1) = 0. Requiring a zero register also avoids dividing by zero.
    if (raw <= 2.5 * m && zeros > 0) {
        return m * std::log(m / zeros);  // linear counting for small counts
    }
    return raw;
}

std::string MachineCount::Bytes() const {
    return {reinterpret_cast<const char*>(registers_.data()), registers_.size()};
}

MachineCount MachineCount::FromBytes(std::string_view bytes) {
    MachineCount count;
    if (bytes.size() == count.registers_.size()) {
        std::copy(bytes.begin(), bytes.end(), count.registers_.begin());
    }
    return count;
}

}  // namespace quorvane::services
