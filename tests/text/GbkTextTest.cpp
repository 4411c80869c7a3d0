#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/Gbk.h"
#include "text/GbkText.h"

namespace quorvane::text {
namespace {

using test::G;

TEST(ReplacePhrase, ReplacesWholeCharactersOnly) {
    struct Case {
        std::string text, phrase, replacement, expected;
    };
    const Case cases[] = {
        {"aXbXc", "X", "--", "a--b--c"},
        {"aaaa", "aa", "b", "bb"},  // left to right, no overlap
        {"aaa", "aa", "", "a"},
        {"abc", "", "x", "abc"},  // an empty phrase changes nothing
        {"", "a", "b", ""},
        {"aBc", "b", "x", "aBc"},  // case-sensitive
        // 啊 (B0 A1) then A2 B0: the bytes A1 A2 straddle two characters.
        {"\xB0\xA1\xA2\xB0", "\xA1\xA2", "", "\xB0\xA1\xA2\xB0"},
        {"\xB0\xA1\xA1\xA2", "\xA1\xA2", "", "\xB0\xA1"},
        // A lead byte before an ASCII byte is a character of its own.
        {"\x81"
         "0ab",
         "0ab", "", "\x81"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReplacePhrase(c.text, c.phrase, c.replacement), c.expected)
            << "text " << c.text << " phrase " << c.phrase;
    }
}

// The plain walk, one character at a time: what ReplacePhrase must give.
std::string ReplacePhraseByWalking(std::string_view text, std::string_view phrase,
                                   std::string_view replacement) {
    std::string result;
    for (std::size_t pos = 0; pos < text.size();) {
        if (!phrase.empty() && text.substr(pos, phrase.size()) == phrase) {
            result.append(replacement);
            pos += phrase.size();
            continue;
        }
        const std::size_t length = GbkCharLength(text, pos);
        result.append(text.substr(pos, length));
        pos += length;
    }
    return result;
}

// Random texts made of the pieces that make the walk hard (phrases cut in
// two, lead bytes whose trail is a phrase's first byte, bytes that are never
// a trail), against the page-cleaning phrases and random ones.
TEST(ReplacePhrase, GivesTheBytesOfTheCharacterWalk) {
    const std::vector<std::string> pieces = {
        G("1：1"),
        G("(基础题)"),
        G("、") + "\r",
        G("、"),
        "\r",
        "\n",
        "1",
        "(",
        "?",
        G("："),
        G("基础"),
        G("题"),
        "\x81",
        "\xA1",
        "\xA2",
        "\xFE",
        "\xFF",
        "\x80",
        "\x40",
        "\x7F",
        "a",
        " ",
        G("规则详情请看这里"),
        G("卖家"),
        "\xA1\xA1",
    };
    std::vector<std::string> phrases = {
        G("1：1"), G("(基础题)"), G("、") + "\r", "?", G("规则详情请看这里"), "\r\n", G("　")};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    for (int i = 0; i < 40; ++i) {
        std::string phrase;
        for (int n = 0; n < 1 + i % 3; ++n) {
            phrase += pieces[pick(random)];
        }
        phrases.push_back(phrase);
    }
    // The last rounds are long enough for a common anchor byte to give way to the next.
    for (int round = 0; round < 3030; ++round) {
        std::string text;
        for (int n = 0; n < (round < 3000 ? round % 40 : 1000); ++n) {
            text += pieces[pick(random)];
        }
        for (const std::string& phrase : phrases) {
            ASSERT_EQ(ReplacePhrase(text, phrase, "<>"), ReplacePhraseByWalking(text, phrase, "<>"))
                << "text " << ::testing::PrintToString(text) << " phrase "
                << ::testing::PrintToString(phrase);
            // In place: shrinking, and growing for one-byte phrases.
            for (const std::string_view replacement : {"", "<", "<>"}) {
                std::string inPlace = text;
                ReplacePhraseInPlace(inPlace, phrase, replacement);
                ASSERT_EQ(inPlace, ReplacePhraseByWalking(text, phrase, replacement))
                    << "text " << ::testing::PrintToString(text) << " phrase "
                    << ::testing::PrintToString(phrase) << " replacement " << replacement;
            }
        }
    }
}

TEST(RemoveAllSpaces, DropsAsciiAndFullWidthSpacesOnly) {
    EXPECT_EQ(RemoveAllSpaces(" a\xA1\xA1 b\t\r\n "), "ab\t\r\n");
    // B0 A1 A1 B0: no full-width space stands at a character boundary.
    EXPECT_EQ(RemoveAllSpaces("\xB0\xA1\xA1\xB0"), "\xB0\xA1\xA1\xB0");
    EXPECT_EQ(RemoveAllSpaces(G("规 则　详")), G("规则详"));
}

TEST(SplitLines, SplitsAtCrLfOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"\r\n", {""}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"a\r\n\r\n", {"a", ""}},
        {"a\nb\rc\r\n", {"a\nb\rc"}},
        {"\xB0\xA1\r\n\xB0\xA1", {"\xB0\xA1", "\xB0\xA1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitLines(c.text), c.lines) << c.text;
    }
}

TEST(TextToNumber, ReadsTheLeadingNumberTruncatedTowardZero) {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    struct Case {
        std::string text;
        std::int32_t value;
    };
    const Case cases[] = {
        {"12", 12},
        {"  \t12abc", 12},
        {"+5", 5},
        {"3.9", 3},
        {"-3.9", -3},
        {"1e3", 1000},
        {"2e", 2},
        {".5", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"inf", 0},
        {"0x1A", 0},
        {G("１２"), 12},  // full-width digits
        {G("－５"), -5},  // full-width minus
        {G("　７"), 7},   // a full-width space is white space
        {G("１．９"), 1},
        {"2147483647", kMax},
        {"-2147483648", kMin},
        {"99999999999", kMax},
        {"-99999999999", kMin},
        {"1e999", kMax},
        {"1e-999", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TextToNumber(c.text), c.value) << c.text;
    }
}

TEST(DecimalText, HasNoLeadingZerosAndAMinusForNegatives) {
    EXPECT_EQ(DecimalText(0), "0");
    EXPECT_EQ(DecimalText(123), "123");
    EXPECT_EQ(DecimalText(-45), "-45");
    EXPECT_EQ(DecimalText(std::numeric_limits<std::int32_t>::min()), "-2147483648");
}

}  // namespace
}  // namespace quorvane::text
