/*
 * Converts between GBK and UTF-8 or UTF-16 and compares the exact results. Text that GBK can hold
 * must survive both directions, while characters or bytes with no counterpart are replaced one by
 * one, leaving their neighbours intact.
 */
#include <gtest/gtest.h>

#include "text/GbkCodec.h"

namespace quorvane::text {
namespace {

TEST(GbkCodec, MatchesTheWindowsCodePageBytes) {
    struct Case {
        std::string utf8;
        std::string gbk;
    };
    const Case cases[] = {
        {"", ""},
        {"abc 123", "abc 123"},
        {"€", "\x80"},  // the Windows table's single-byte euro sign
        {"、", "\xA1\xA2"},
        {"？", "\xA3\xBF"},
        {"‘下一题’", "\xA1\xAE\xCF\xC2\xD2\xBB\xCC\xE2\xA1\xAF"},
        {"恭喜你", "\xB9\xA7\xCF\xB2\xC4\xE3"},
        {"\xE3\x80\x80", "\xA1\xA1"},  // the full-width space
    };
    // Each row is checked both ways, so only characters that GBK can hold fit in this table.
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8ToGbk(c.utf8), c.gbk) << c.utf8;
        EXPECT_EQ(GbkToUtf8(c.gbk), c.utf8) << c.utf8;
    }
}

TEST(GbkCodec, CharactersGbkLacksBecomeQuestionMarks) {
    EXPECT_EQ(Utf8ToGbk("a😀b"), "a?b");
    EXPECT_EQ(Utf8ToGbk("한"), "?");
    // Default-ignorable characters are characters GBK lacks like any other.
    EXPECT_EQ(Utf8ToGbk("a\u200Bb\u061Cc\u206Bd"), "a?b?c?d");
    EXPECT_EQ(Utf16ToGbk(u"\u200B"), "?");
    EXPECT_EQ(Utf16ToGbk(std::u16string(1, u'\xD800')), "?");  // a lone surrogate
}

TEST(GbkCodec, BytesThatAreNotGbkDecodeToReplacementCharacters) {
    // The literal is split because "\xFFb" would be read as one hex escape, "b" being a hex digit.
    const std::u16string decoded = GbkToUtf16(
        "a\xFF"
        "b");
    // Exactly three units show that 0xFF did not take the "b" after it as a trail byte; the
    // indexing below relies on this size.
    ASSERT_EQ(decoded.size(), 3u);
    EXPECT_EQ(decoded[0], u'a');
    EXPECT_NE(decoded[1], u'\0');
    EXPECT_EQ(decoded[2], u'b');
}

TEST(GbkCodec, Utf16RoundTrip) {
    const std::u16string original = u"第12题：规则？";
    EXPECT_EQ(GbkToUtf16(Utf16ToGbk(original)), original);
}

}  // namespace
}  // namespace quorvane::text
