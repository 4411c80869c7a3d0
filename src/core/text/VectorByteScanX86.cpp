// The vector searches of x86 processors, chosen at run time: the program is
// built for the baseline instruction set, so only these functions are
// compiled for AVX2 or AVX-512, and each runs only where the processor says
// it has what it needs.
#include <immintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "text/ByteScanPaths.h"

namespace quorvane::text::byte_scan {
namespace {

// The three wanted bytes; a set of fewer repeats its first byte.
std::array<char, 3> WantedBytes(std::string_view bytes) {
    if (bytes.size() > kVectorSetSize) {
        throw std::invalid_argument("a vector search takes at most three bytes");
    }
    return {bytes[0], bytes.size() > 1 ? bytes[1] : bytes[0],
            bytes.size() > 2 ? bytes[2] : bytes[0]};
}

// The byte by byte search of [at, end).
std::size_t FindAnyByByte(const char* data, std::size_t at, std::size_t end,
                          const std::array<char, 3>& wanted) {
    for (; at < end; ++at) {
        if (data[at] == wanted[0] || data[at] == wanted[1] || data[at] == wanted[2]) {
            return at;
        }
    }
    return std::string_view::npos;
}

// How many bytes from `at` on to the next cache line: a vector load that
// straddles two lines costs two, which halves the speed of the wider searches.
std::size_t ToCacheLine(const char* data, std::size_t at, std::size_t size) {
    constexpr std::uintptr_t kLine = 64;
    const std::uintptr_t offset = reinterpret_cast<std::uintptr_t>(data + at) % kLine;
    return std::min<std::size_t>(size - at, (kLine - offset) % kLine);
}

// 0xFF in every byte of the 32 at `data` that is one of the three wanted.
__attribute__((target("avx2"))) __m256i Matches(const char* data, __m256i wantA, __m256i wantB,
                                                __m256i wantC) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_cmpeq_epi8(bytes, wantA), _mm256_cmpeq_epi8(bytes, wantB)),
        _mm256_cmpeq_epi8(bytes, wantC));
}

__attribute__((target("avx2"))) std::size_t FindAnyAvx2(std::string_view text, std::size_t from,
                                                        std::string_view bytes) {
    if (from >= text.size() || bytes.empty()) {
        return std::string_view::npos;
    }
    const std::array<char, 3> wanted = WantedBytes(bytes);
    const char* const data = text.data();
    const std::size_t size = text.size();
    const __m256i wantA = _mm256_set1_epi8(wanted[0]);
    const __m256i wantB = _mm256_set1_epi8(wanted[1]);
    const __m256i wantC = _mm256_set1_epi8(wanted[2]);
    const std::size_t head = from + ToCacheLine(data, from, size);
    if (const std::size_t found = FindAnyByByte(data, from, head, wanted);
        found != std::string_view::npos) {
        return found;
    }
    std::size_t at = head;
    // Two vectors a round, tested together: the test is what costs.
    for (; size - at >= 64; at += 64) {
        const __m256i low = Matches(data + at, wantA, wantB, wantC);
        const __m256i high = Matches(data + at + 32, wantA, wantB, wantC);
        const __m256i either = _mm256_or_si256(low, high);
        if (!_mm256_testz_si256(either, either)) {
            const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
            if (lowBits != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(lowBits));
            }
            const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
            return at + 32 + static_cast<std::size_t>(std::countr_zero(highBits));
        }
    }
    return FindAnyByByte(data, at, size, wanted);
}

// One table lookup and one compare a vector, whatever the size of the set:
// entry i of the table holds the wanted byte whose low six bits are i, and a
// byte of the text is wanted when looking up its low six bits gives it back.
// Entries of no wanted byte hold a byte whose low six bits are not i. Empty
// where two wanted bytes share their low six bits.
std::optional<std::array<unsigned char, 64>> LowBitsTable(const std::array<char, 3>& wanted) {
    std::array<unsigned char, 64> table{};
    std::uint64_t taken = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        table[i] = static_cast<unsigned char>(i ^ 1);
    }
    for (const char byte : wanted) {
        const auto value = static_cast<unsigned char>(byte);
        const unsigned slot = value & 63u;
        if ((taken >> slot & 1u) != 0 && table[slot] != value) {
            return std::nullopt;
        }
        taken |= std::uint64_t{1} << slot;
        table[slot] = value;
    }
    return table;
}

// The entry of `table` for the low six bits of each byte of `bytes`. The
// zero-masking form with every lane kept: the plain one starts from an
// undefined vector, which GCC 12 warns of at -O3.
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) __m512i LookUp(__m512i table,
                                                                      __m512i bytes) {
    return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, bytes, table);
}

__attribute__((target("avx512f,avx512bw,avx512vbmi"))) std::size_t FindAnyAvx512(
    std::string_view text, std::size_t from, std::string_view bytes) {
    if (from >= text.size() || bytes.empty()) {
        return std::string_view::npos;
    }
    const std::array<char, 3> wanted = WantedBytes(bytes);
    const std::optional<std::array<unsigned char, 64>> table = LowBitsTable(wanted);
    if (!table) {
        return FindAnyAvx2(text, from, bytes);
    }
    const char* const data = text.data();
    const std::size_t size = text.size();
    const __m512i lookup = _mm512_loadu_si512(table->data());
    const std::size_t head = from + ToCacheLine(data, from, size);
    if (const std::size_t found = FindAnyByByte(data, from, head, wanted);
        found != std::string_view::npos) {
        return found;
    }
    std::size_t at = head;
    for (; size - at >= 128; at += 128) {
        const __m512i low = _mm512_loadu_si512(data + at);
        const __m512i high = _mm512_loadu_si512(data + at + 64);
        const __mmask64 lowBits = _mm512_cmpeq_epi8_mask(LookUp(lookup, low), low);
        const __mmask64 highBits = _mm512_cmpeq_epi8_mask(LookUp(lookup, high), high);
        if ((lowBits | highBits) != 0) {
            return lowBits != 0 ? at + static_cast<std::size_t>(std::countr_zero(lowBits))
                                : at + 64 + static_cast<std::size_t>(std::countr_zero(highBits));
        }
    }
    return FindAnyByByte(data, at, size, wanted);
}

std::vector<VectorSearch> SupportedSearches() {
    std::vector<VectorSearch> searches;
    if (__builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512bw")) {
        searches.push_back({"AVX-512 VBMI", &FindAnyAvx512});
    }
    if (__builtin_cpu_supports("avx2")) {
        searches.push_back({"AVX2", &FindAnyAvx2});
    }
    return searches;
}

}  // namespace

std::span<const VectorSearch> VectorSearches() {
    static const std::vector<VectorSearch> searches = SupportedSearches();
    return searches;
}

}  // namespace quorvane::text::byte_scan
