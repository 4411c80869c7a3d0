/*
 * Checks BytesOccurring, which reports as a bit mask which of the asked bytes a text holds, and
 * the vector searches, which give the position of the first match. A hand-written table fixes the
 * answers of BytesOccurring and WithMemorySearch, and the latter is then the reference on random
 * texts; the vector searches are compared with find_first_of. The generators have fixed seeds, so
 * a failing round comes up again in the next run.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <string_view>

#include "text/ByteScan.h"
#include "text/ByteScanPaths.h"

namespace quorvane::text {
namespace {

// A text of `size` x, with `byte` at `at`.
std::string WithByteAt(std::size_t size, std::size_t at, char byte) {
    std::string text(size, 'x');
    text[at] = byte;
    return text;
}

TEST(BytesOccurring, TellsWhichBytesOccurWhereverTheyStand) {
    struct Case {
        std::string name, text, bytes;
        // Bit i stands for bytes[i]: with "\xBA)\r" asked for, \xBA gives 1, ")" gives 2 and "\r"
        // gives 4, so a text with all three gives 7.
        unsigned expected;
    };
    // Position 199 of 200 lies in the 8 bytes left after three rounds of 64. Strings that hold a
    // NUL are given their length, since a bare literal would end at the NUL.
    const Case cases[] = {
        {"an empty text", "", "\r)", 0},
        {"no bytes asked for", "abc", "", 0},
        {"one byte", "a\rb", "\r", 1},
        {"all three", "a)b\xBA\r", "\xBA)\r", 7},
        {"none of three", std::string(1000, 'y'), "\xBA)\r", 0},
        {"a repeated byte sets each of its bits", "a)", ")\r)", 5},
        {"NUL is a byte like any other", std::string("a\0b", 3), std::string("\0\r", 2), 1},
        {"at the start", WithByteAt(200, 0, '\r'), "\xBA)\r", 4},
        {"last of the first vector", WithByteAt(200, 31, ')'), "\xBA)\r", 2},
        {"first of the second vector", WithByteAt(200, 32, ')'), "\xBA)\r", 2},
        {"last of the first round", WithByteAt(200, 63, '\xBA'), "\xBA)\r", 1},
        {"first of the second round", WithByteAt(200, 64, '\xBA'), "\xBA)\r", 1},
        {"in the tail after the rounds", WithByteAt(200, 199, '\r'), "\xBA)\r", 4},
        {"a short text", WithByteAt(5, 4, '\r'), "\xBA)\r", 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BytesOccurring(c.text, c.bytes), c.expected) << c.name;
        EXPECT_EQ(byte_scan::WithMemorySearch(c.text, c.bytes), c.expected) << c.name;
    }
    // 33 bytes are one more than a 32-bit mask has bits for, and are refused even though they are
    // all the same byte.
    EXPECT_THROW(BytesOccurring("abc", std::string(33, 'a')), std::length_error);
}

// Texts at every alignment, of every length around the vector sizes, from
// bytes that are often absent, with sets of one to four bytes, against the
// memory search per byte that the table above holds to its answers.
TEST(BytesOccurring, AgreesWithOneSearchPerByteOnRandomTexts) {
    const std::string alphabet = std::string("ab\r)\xBA\xA1\xA2\xFF\0", 9);
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> pickByte(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 300);
    std::uniform_int_distribution<std::size_t> setSize(1, 4);
    std::uniform_int_distribution<std::size_t> offset(0, 31);
    std::bernoulli_distribution common(0.95);
    for (int round = 0; round < 20000; ++round) {
        // Mostly the first byte, so the others are rare or missing.
        std::string buffer(offset(random), 'a');
        const std::size_t start = buffer.size();
        for (std::size_t i = length(random); i > 0; --i) {
            // Each byte other than "a" lands at about one position in 180 (0.05 / 9), so many
            // texts lack some of the bytes asked for.
            buffer += common(random) ? 'a' : alphabet[pickByte(random)];
        }
        // Taken only once the buffer is complete, as an append may move its storage and leave the
        // view dangling.
        const std::string_view text = std::string_view(buffer).substr(start);
        std::string bytes;
        for (std::size_t i = setSize(random); i > 0; --i) {
            // Picks from index 1 to 8, never "a", which nearly every text holds: a draw of 7 gives
            // 8, and a draw of 8 wraps to 1. Repeats within a set are possible.
            bytes += alphabet[1 + pickByte(random) % (alphabet.size() - 1)];
        }
        ASSERT_EQ(BytesOccurring(text, bytes), byte_scan::WithMemorySearch(text, bytes))
            << "round " << round << " text " << ::testing::PrintToString(std::string(text));
    }
}

// Every vector search this processor runs, from every position, with sets
// that include bytes sharing their low six bits ("\r", "M", 0x8D).
TEST(VectorSearches, FindTheFirstOfUpToThreeBytesFromAnyPosition) {
    const auto searches = byte_scan::VectorSearches();
    if (searches.empty()) {
        GTEST_SKIP() << "no vector search on this processor";
    }
    const std::string alphabet = std::string("ab\r)\xBA\xFF\0M\x8D", 9);
    std::mt19937 random(1213);
    std::uniform_int_distribution<std::size_t> pickByte(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 400);
    std::uniform_int_distribution<std::size_t> setSize(1, byte_scan::kVectorSetSize);
    std::bernoulli_distribution common(0.98);
    for (const byte_scan::VectorSearch& search : searches) {
        for (int round = 0; round < 20000; ++round) {
            std::string text;
            for (std::size_t i = length(random); i > 0; --i) {
                text += common(random) ? 'a' : alphabet[pickByte(random)];
            }
            std::string bytes;
            for (std::size_t i = setSize(random); i > 0; --i) {
                bytes += alphabet[pickByte(random)];
            }
            // Starts up to one past the text's size are tried too; from there a search must give
            // npos, not read on.
            const std::size_t from =
                std::uniform_int_distribution<std::size_t>(0, text.size() + 1)(random);
            const std::size_t expected =
                from >= text.size() ? std::string_view::npos : text.find_first_of(bytes, from);
            ASSERT_EQ(search.findAny(text, from, bytes), expected)
                << search.name << " round " << round << " from " << from << " bytes "
                << ::testing::PrintToString(bytes);
        }
        // One byte over the limit must throw, not be dropped from the search without a word.
        EXPECT_THROW(search.findAny("abc", 0, "abcd"), std::invalid_argument) << search.name;
    }
}

}  // namespace
}  // namespace quorvane::text
