/*
 * Encrypts and decrypts 64-bit blocks with DES, using lookup tables that merge the bit
 * permutations and S-boxes. The constructor turns the key into sixteen pairs of packed round-key
 * words; Crypt then runs a block through the initial permutation, sixteen rounds and the final
 * permutation, taking the round keys backwards to decrypt. The ECB methods do this in place for
 * each whole 8-byte group of a buffer. The lookup tables are built once and shared, while the
 * round keys belong to each object.
 */
#include "answer/Des.h"

#include <bit>

namespace quorvane::answer {
namespace {

// The standard's tables; positions count from 1 at the most significant bit.
constexpr std::array<int, 64> kInitialPermutation = {
    58, 50, 42, 34, 26, 18, 10, 2,  60, 52, 44, 36, 28, 20, 12, 4,  62, 54, 46, 38, 30, 22,
    14, 6,  64, 56, 48, 40, 32, 24, 16, 8,  57, 49, 41, 33, 25, 17, 9,  1,  59, 51, 43, 35,
    27, 19, 11, 3,  61, 53, 45, 37, 29, 21, 13, 5,  63, 55, 47, 39, 31, 23, 15, 7};

// As in the other permutation tables, entry n names the input bit that becomes output bit n:
// output bit 1 is input bit 16.
constexpr std::array<int, 32> kRoundPermutation = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23,
                                                   26, 5, 18, 31, 10, 2,  8,  24, 14, 32, 27,
                                                   3,  9, 19, 13, 30, 6,  22, 11, 4,  25};

// Positions 8, 16 and so on up to 64 do not occur, so the lowest bit of each key byte has no
// effect on the round keys.
constexpr std::array<int, 56> kPermutedChoice1 = {
    57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18, 10, 2,  59, 51, 43,
    35, 27, 19, 11, 3,  60, 52, 44, 36, 63, 55, 47, 39, 31, 23, 15, 7,  62, 54,
    46, 38, 30, 22, 14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};

constexpr std::array<int, 48> kPermutedChoice2 = {
    14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,  26, 8,  16, 7,  27, 20, 13, 2,
    41, 52, 31, 37, 47, 55, 30, 40, 51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};

// The shifts add up to 28, a full turn of each key half.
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
    // The position must lie in 1 to width to keep the shift count valid; width 56 and position 1
    // shift by 55.
    return (value >> (width - position)) & 1U;
}

// Takes the bits in table order, so the result is N bits wide; a table shorter than the input
// selects bits, as both key choices do.
template <std::size_t N>
constexpr std::uint64_t Permute(std::uint64_t value, int width, const std::array<int, N>& table) {
    std::uint64_t result = 0;
    for (int source : table) {
        result = (result << 1) | Bit(value, width, source);
    }
    return result;
}

// A 64-bit permutation applied as eight byte lookups.
struct BytePermutation {
    std::array<std::array<std::uint64_t, 256>, 8> table{};

    template <std::size_t N>
    explicit BytePermutation(const std::array<int, N>& permutation) {
        for (int byte = 0; byte < 8; ++byte) {
            for (int value = 0; value < 256; ++value) {
                const std::uint64_t input = static_cast<std::uint64_t>(value) << (56 - 8 * byte);
                table[static_cast<std::size_t>(byte)][static_cast<std::size_t>(value)] =
                    Permute(input, 64, permutation);
            }
        }
    }

    std::uint64_t Apply(std::uint64_t value) const {
        std::uint64_t result = 0;
        for (std::size_t byte = 0; byte < 8; ++byte) {
            // Each input bit goes to its own output bit, so the eight contributions do not overlap
            // and OR joins them.
            result |= table[byte][(value >> (56 - 8 * byte)) & 0xFF];
        }
        return result;
    }
};

// Needs each position from 1 to 64 exactly once. Output bit 1 of the initial permutation is input
// bit 58, so output bit 58 of the inverse is input bit 1, stored at index 57.
std::array<int, 64> Inverse(const std::array<int, 64>& permutation) {
    std::array<int, 64> inverse{};
    for (std::size_t out = 0; out < permutation.size(); ++out) {
        inverse[static_cast<std::size_t>(permutation[out] - 1)] = static_cast<int>(out + 1);
    }
    return inverse;
}

struct Tables {
    BytePermutation initial{kInitialPermutation};
    BytePermutation final{Inverse(kInitialPermutation)};
    // S-box k's output for a 6-bit input, already placed and run through the
    // round permutation, so a round is eight lookups ORed together.
    std::array<std::array<std::uint32_t, 64>, 8> sp{};

    Tables() {
        for (std::size_t box = 0; box < 8; ++box) {
            for (std::uint32_t input = 0; input < 64; ++input) {
                // The outer two bits pick the row and the middle four the column. Input 27 (binary
                // 011011) gives row 1, column 13; the first box holds 5 there, which is placed as
                // 0x50000000 and permuted to 0x00008002.
                const std::uint32_t row = ((input >> 4) & 2U) | (input & 1U);
                const std::uint32_t column = (input >> 1) & 0xFU;
                const std::uint32_t output = kSBoxes[box][row * 16 + column];
                const std::uint64_t placed = static_cast<std::uint64_t>(output) << (28 - 4 * box);
                sp[box][input] = static_cast<std::uint32_t>(Permute(placed, 32, kRoundPermutation));
            }
        }
    }
};

const Tables& DesTables() {
    // Built on the first call; C++ guarantees that concurrent first calls construct it only once.
    static const Tables tables;
    return tables;
}

// The expansion feeds S-box k (k = 1..8) the six bits 4k-4 .. 4k+1 of the
// right half, wrapping around (bit 0 is bit 32). With R rotated left by 1 the
// inputs of boxes 8, 6, 4, 2 sit in bytes 0..3; with R rotated right by 3 those
// of boxes 7, 5, 3, 1. The round keys are packed the same way.
std::uint32_t RoundFunction(std::uint32_t right, std::uint32_t evenKey, std::uint32_t oddKey,
                            const Tables& t) {
    // Each box input sits in the low six bits of a byte; the two bits above it are left over from
    // the rotation, and the 0x3F masks remove them.
    const std::uint32_t even = std::rotl(right, 1) ^ evenKey;
    const std::uint32_t odd = std::rotr(right, 3) ^ oddKey;
    return t.sp[7][even & 0x3F] | t.sp[5][(even >> 8) & 0x3F] | t.sp[3][(even >> 16) & 0x3F] |
           t.sp[1][(even >> 24) & 0x3F] | t.sp[6][odd & 0x3F] | t.sp[4][(odd >> 8) & 0x3F] |
           t.sp[2][(odd >> 16) & 0x3F] | t.sp[0][(odd >> 24) & 0x3F];
}

std::uint64_t LoadBigEndian(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        // The first byte becomes the top one, matching the tables' count from the most significant
        // bit.
        value = (value << 8) | static_cast<std::uint8_t>(bytes[i]);
    }
    return value;
}

void StoreBigEndian(std::uint64_t value, char* bytes) {
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
}

}  // namespace

Des::Des(const Key& key) {
    std::uint64_t keyBits = 0;
    for (std::uint8_t byte : key) {
        keyBits = (keyBits << 8) | byte;
    }
    const std::uint64_t selected = Permute(keyBits, 64, kPermutedChoice1);
    std::uint32_t c = static_cast<std::uint32_t>(selected >> 28) & 0x0FFFFFFF;
    std::uint32_t d = static_cast<std::uint32_t>(selected) & 0x0FFFFFFF;
    for (std::size_t round = 0; round < 16; ++round) {
        const int shift = kKeyRotations[round];
        // A 28-bit rotation in a 32-bit word: the mask drops what was shifted past the 28 bits.
        // Both halves carry over, so the shifts accumulate from round to round.
        c = ((c << shift) | (c >> (28 - shift))) & 0x0FFFFFFF;
        d = ((d << shift) | (d >> (28 - shift))) & 0x0FFFFFFF;
        const std::uint64_t roundKey =
            Permute((static_cast<std::uint64_t>(c) << 28) | d, 56, kPermutedChoice2);
        // Six-bit group k (k = 1..8) of the 48-bit round key goes with S-box k.
        auto group = [roundKey](int k) {
            return static_cast<std::uint32_t>((roundKey >> (48 - 6 * k)) & 0x3F);
        };
        // The packing must match RoundFunction: group 8 is XORed with the bits that index t.sp[7],
        // group 7 with those for t.sp[6].
        evenKeys_[round] = group(8) | (group(6) << 8) | (group(4) << 16) | (group(2) << 24);
        oddKeys_[round] = group(7) | (group(5) << 8) | (group(3) << 16) | (group(1) << 24);
    }
}

std::uint64_t Des::Crypt(std::uint64_t block, bool decrypt) const {
    const Tables& t = DesTables();
    const std::uint64_t permuted = t.initial.Apply(block);
    auto left = static_cast<std::uint32_t>(permuted >> 32);
    auto right = static_cast<std::uint32_t>(permuted);
    for (std::size_t step = 0; step < 16; ++step) {
        // The same rounds undo themselves when the keys come in reverse order, so decryption needs
        // no other change.
        const std::size_t round = decrypt ? 15 - step : step;
        const std::uint32_t next =
            left ^ RoundFunction(right, evenKeys_[round], oddKeys_[round], t);
        left = right;
        right = next;
    }
    // The halves are joined swapped, undoing the exchange of the last round; without this, running
    // the keys backwards would not decrypt.
    return t.final.Apply((static_cast<std::uint64_t>(right) << 32) | left);
}

std::uint64_t Des::EncryptBlock(std::uint64_t block) const {
    return Crypt(block, false);
}

std::uint64_t Des::DecryptBlock(std::uint64_t block) const {
    return Crypt(block, true);
}

void Des::EncryptEcb(char* data, std::size_t size) const {
    // Adding 8 to the offset avoids the wrap that size - 8 would have for short buffers. A tail
    // under 8 bytes stays as it is: of 20 bytes, the last 4 are untouched.
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        StoreBigEndian(EncryptBlock(LoadBigEndian(data + offset)), data + offset);
    }
}

void Des::DecryptEcb(char* data, std::size_t size) const {
    // Splits the buffer as EncryptEcb does, so a tail left alone there is left alone here too.
    for (std::size_t offset = 0; offset + 8 <= size; offset += 8) {
        StoreBigEndian(DecryptBlock(LoadBigEndian(data + offset)), data + offset);
    }
}

}  // namespace quorvane::answer
