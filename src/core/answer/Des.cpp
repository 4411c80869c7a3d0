#include "answer/Des.h"

#include <bit>
#include <cstring>

namespace quorvane::answer {
namespace {

// The standard's tables; positions count from 1 at the most significant bit.
constexpr std::array<int, 32> kRoundPermutation = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                   26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                   3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

constexpr std::array<int, 56> kPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<int, 48> kPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

constexpr std::array<int, 16> kKeyRotations = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};

constexpr std::array<std::array<std::uint8_t, 64>, 8> kSBoxes = {{
    {14, 4,  13, 1, 2,  15, 11, 8, 3, 10, 6, 12, 5,  9,  0,  7,  0,  15, 7,  4,  14, 2,
     13, 1,  10, 6, 12, 11, 9,  5, 3, 8,  4, 1,  14, 8,  13, 6,  2,  11, 15, 12, 9,  7,
     3,  10, 5,  0, 15, 12, 8,  2, 4, 9,  1, 7,  5,  11, 3,  14, 10, 0,  6,  13},
    {15, 1,  8,  14, 6,  11, 3,  4, 9,  7,  2, 13, 12, 0,  5,  10, 3,  13, 4,  7, 15, 2,
     8,  14, 12, 0,  1,  10, 6,  9, 11, 5,  0, 14, 7,  11, 10, 4,  13, 1,  5,  8, 12, 6,
     9,  3,  2,  15, 13, 8,  10, 1, 3,  15, 4, 2,  11, 6,  7,  12, 0,  5,  14, 9},
    {10, 0,  9,  14, 6, 3,  15, 5,  1,  13, 12, 7, 11, 4,  2,  8,  13, 7, 0,  9, 3, 4,
     6,  10, 2,  8,  5, 14, 12, 11, 15, 1,  13, 6, 4,  9,  8,  15, 3,  0, 11, 1, 2, 12,
     5,  10, 14, 7,  1, 10, 13, 0,  6,  9,  8,  7, 4,  15, 14, 3,  11, 5, 2,  12},
    {7, 13, 14, 3, 0, 6,  9, 10, 1,  2, 8,  5, 11, 12, 4,  15, 13, 8,  11, 5, 6, 15,
     0, 3,  4,  7, 2, 12, 1, 10, 14, 9, 10, 6, 9,  0,  12, 11, 7,  13, 15, 1, 3, 14,
     5, 2,  8,  4, 3, 15, 0, 6,  10, 1, 13, 8, 9,  4,  5,  11, 12, 7,  2,  14},
    {2,  12, 4, 1,  7,  10, 11, 6, 8, 5,  3, 15, 13, 0,  14, 9,  14, 11, 2,  12, 4,  7,
     13, 1,  5, 0,  15, 10, 3,  9, 8, 6,  4, 2,  1,  11, 10, 13, 7,  8,  15, 9,  12, 5,
     6,  3,  0, 14, 11, 8,  12, 7, 1, 14, 2, 13, 6,  15, 0,  9,  10, 4,  5,  3},
    {12, 1,  10, 15, 9,  2,  6, 8,  0, 13, 3,  4,  14, 7,  5, 11, 10, 15, 4, 2, 7, 12,
     9,  5,  6,  1,  13, 14, 0, 11, 3, 8,  9,  14, 15, 5,  2, 8,  12, 3,  7, 0, 4, 10,
     1,  13, 11, 6,  4,  3,  2, 12, 9, 5,  15, 10, 11, 14, 1, 7,  6,  0,  8, 13},
    {4, 11, 2,  14, 15, 0,  8,  13, 3, 12, 9,  7, 5,  10, 6,  1,  13, 0,  11, 7,  4, 9,
     1, 10, 14, 3,  5,  12, 2,  15, 8, 6,  1,  4, 11, 13, 12, 3,  7,  14, 10, 15, 6, 8,
     0, 5,  9,  2,  6,  11, 13, 8,  1, 4,  10, 7, 9,  5,  0,  15, 14, 2,  3,  12},
    {13, 2, 8,  4, 6, 15, 11, 1,  10, 9,  3, 14, 5,  0,  12, 7,  1,  15, 13, 8, 10, 3,
     7,  4, 12, 5, 6, 11, 0,  14, 9,  2,  7, 11, 4,  1,  9,  12, 14, 2,  0,  6, 10, 13,
     15, 3, 5,  8, 2, 1,  14, 7,  4,  10, 8, 13, 15, 12, 9,  0,  3,  5,  6,  11},
}};

// Bit `position` (1 = most significant) of a `width`-bit value.
constexpr std::uint64_t Bit(std::uint64_t value, int width, int position) {
    return (value >> (width - position)) & 1U;
}

template <std::size_t N>
constexpr std::uint64_t Permute(std::uint64_t value, int width, const std::array<int, N>& table) {
    std::uint64_t result = 0;
    for (int source : table) {
        result = (result << 1) | Bit(value, width, source);
    }
    return result;
}

// A bit permutation of a `width`-bit value applied as one table lookup per
// input byte: the key schedule runs on every call of the cipher.
struct BytewisePermutation {
    int width = 0;
    std::array<std::array<std::uint64_t, 256>, 8> table{};

    template <std::size_t N>
    BytewisePermutation(int inputWidth, const std::array<int, N>& permutation) : width(inputWidth) {
        for (int byte = 0; byte * 8 < width; ++byte) {
            for (std::size_t value = 0; value < 256; ++value) {
                table[static_cast<std::size_t>(byte)][value] =
                    Permute(static_cast<std::uint64_t>(value) << (width - 8 - 8 * byte), width,
                            permutation);
            }
        }
    }

    std::uint64_t Apply(std::uint64_t value) const {
        std::uint64_t result = 0;
        for (int byte = 0; byte * 8 < width; ++byte) {
            result |=
                table[static_cast<std::size_t>(byte)][(value >> (width - 8 - 8 * byte)) & 0xFF];
        }
        return result;
    }
};

struct Tables {
    BytewisePermutation choice1{64, kPermutedChoice1};
    BytewisePermutation choice2{56, kPermutedChoice2};
    // S-box k's output for a 6-bit input, already placed, run through the
    // round permutation and rotated left by 1 (the halves are kept so, see
    // Crypt), so a round is eight lookups ORed together.
    std::array<std::array<std::uint32_t, 64>, 8> sp{};

    Tables() {
        for (std::size_t box = 0; box < 8; ++box) {
            for (std::uint32_t input = 0; input < 64; ++input) {
                const std::uint32_t row = ((input >> 4) & 2U) | (input & 1U);
                const std::uint32_t column = (input >> 1) & 0xFU;
                const std::uint32_t output = kSBoxes[box][row * 16 + column];
                const std::uint64_t placed = static_cast<std::uint64_t>(output) << (28 - 4 * box);
                sp[box][input] = std::rotl(
                    static_cast<std::uint32_t>(Permute(placed, 32, kRoundPermutation)), 1);
            }
        }
    }
};

const Tables& DesTables() {
    static const Tables tables;
    return tables;
}

// The expansion feeds S-box k (k = 1..8) the six bits 4k-4 .. 4k+1 of the
// right half R, wrapping around (bit 0 is bit 32). With R rotated left by 1
// the inputs of boxes 8, 6, 4, 2 sit in bytes 0..3; rotated right by 3 more,
// those of boxes 7, 5, 3, 1. The round keys are packed the same way.
// `rotatedRight` is R rotated left by 1; the result comes rotated the same way.
std::uint32_t RoundFunction(std::uint32_t rotatedRight, std::uint32_t evenKey, std::uint32_t oddKey,
                            const Tables& t) {
    const std::uint32_t even = rotatedRight ^ evenKey;
    const std::uint32_t odd = std::rotr(rotatedRight, 4) ^ oddKey;
    return t.sp[7][even & 0x3F] | t.sp[5][(even >> 8) & 0x3F] | t.sp[3][(even >> 16) & 0x3F] |
           t.sp[1][(even >> 24) & 0x3F] | t.sp[6][odd & 0x3F] | t.sp[4][(odd >> 8) & 0x3F] |
           t.sp[2][(odd >> 16) & 0x3F] | t.sp[0][(odd >> 24) & 0x3F];
}

// Swaps the bits of `a` selected by `mask << shift` with the bits of `b`
// selected by `mask`: the step that builds the initial and final permutations.
void SwapBits(std::uint32_t& a, std::uint32_t& b, int shift, std::uint32_t mask) {
    const std::uint32_t differ = ((a >> shift) ^ b) & mask;
    b ^= differ;
    a ^= differ << shift;
}

std::uint64_t LoadBigEndian(const char* bytes) {
    std::uint64_t value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return std::endian::native == std::endian::little ? __builtin_bswap64(value) : value;
}

void StoreBigEndian(std::uint64_t value, char* bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        value = __builtin_bswap64(value);
    }
    std::memcpy(bytes, &value, sizeof value);
}

}  // namespace

Des::Des(const Key& key) {
    std::uint64_t keyBits = 0;
    for (std::uint8_t byte : key) {
        keyBits = (keyBits << 8) | byte;
    }
    const Tables& t = DesTables();
    const std::uint64_t selected = t.choice1.Apply(keyBits);
    std::uint32_t c = static_cast<std::uint32_t>(selected >> 28) & 0x0FFFFFFF;
    std::uint32_t d = static_cast<std::uint32_t>(selected) & 0x0FFFFFFF;
    for (std::size_t round = 0; round < 16; ++round) {
        const int shift = kKeyRotations[round];
        c = ((c << shift) | (c >> (28 - shift))) & 0x0FFFFFFF;
        d = ((d << shift) | (d >> (28 - shift))) & 0x0FFFFFFF;
        const std::uint64_t roundKey = t.choice2.Apply((static_cast<std::uint64_t>(c) << 28) | d);
        // Six-bit group k (k = 1..8) of the 48-bit round key goes with S-box k.
        auto group = [roundKey](int k) {
            return static_cast<std::uint32_t>((roundKey >> (48 - 6 * k)) & 0x3F);
        };
        evenKeys_[round] = group(8) | (group(6) << 8) | (group(4) << 16) | (group(2) << 24);
        oddKeys_[round] = group(7) | (group(5) << 8) | (group(3) << 16) | (group(1) << 24);
    }
}

std::uint64_t Des::Crypt(std::uint64_t block, bool decrypt) const {
    const Tables& t = DesTables();
    // The initial permutation as five bit-group swaps; it leaves both halves
    // rotated left by 1, as the round function wants them.
    auto left = static_cast<std::uint32_t>(block >> 32);
    auto right = static_cast<std::uint32_t>(block);
    SwapBits(left, right, 4, 0x0F0F0F0FU);
    SwapBits(left, right, 16, 0x0000FFFFU);
    SwapBits(right, left, 2, 0x33333333U);
    SwapBits(right, left, 8, 0x00FF00FFU);
    right = std::rotl(right, 1);
    SwapBits(left, right, 0, 0xAAAAAAAAU);
    left = std::rotl(left, 1);

    for (std::size_t step = 0; step < 16; step += 2) {
        const std::size_t first = decrypt ? 15 - step : step;
        const std::size_t second = decrypt ? 14 - step : step + 1;
        left ^= RoundFunction(right, evenKeys_[first], oddKeys_[first], t);
        right ^= RoundFunction(left, evenKeys_[second], oddKeys_[second], t);
    }

    // The final permutation: the initial one's steps undone in reverse order,
    // on the halves in swapped order (right half first).
    right = std::rotr(right, 1);
    SwapBits(right, left, 0, 0xAAAAAAAAU);
    left = std::rotr(left, 1);
    SwapBits(left, right, 8, 0x00FF00FFU);
    SwapBits(left, right, 2, 0x33333333U);
    SwapBits(right, left, 16, 0x0000FFFFU);
    SwapBits(right, left, 4, 0x0F0F0F0FU);
    return (static_cast<std::uint64_t>(right) << 32) | left;
}

std::uint64_t Des::EncryptBlock(std::uint64_t block) const {
    return Crypt(block, false);
}

std::uint64_t Des::DecryptBlock(std::uint64_t block) const {
    return Crypt(block, true);
}

void Des::EncryptEcb(char* data, std::size_t size) const {
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        StoreBigEndian(EncryptBlock(LoadBigEndian(data + offset)), data + offset);
    }
}

void Des::DecryptEcb(char* data, std::size_t size) const {
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        StoreBigEndian(DecryptBlock(LoadBigEndian(data + offset)), data + offset);
    }
}

}  // namespace quorvane::answer
