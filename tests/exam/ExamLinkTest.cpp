/*
 * Checks the search for an exam link in raw mark-up: the exact bytes target=_top>, somewhere later
 * the capital-A closing tag, and right behind that the byte 0xA3, which begins full-width
 * punctuation in GBK.
 */
#include <gtest/gtest.h>

#include <string>

#include "exam/ExamLink.h"
#include "support/Gbk.h"

namespace quorvane::exam {
namespace {

using test::G;

TEST(MarkupHasExamLink, NeedsTheLinkAndAFullWidthByteAfterIt) {
    struct Case {
        std::string markup;
        bool matches;
    };
    const Case cases[] = {
        {G("<a target=_top>考试</A>！"), true},
        {G("<a target=_top>考试</A>，"), true},  // 0xA3 0xAC: only 0xA3 counts
        {"<a target=_top>x</A>!", false},
        {"<a target=_top>x</A>", false},
        {"<a target=_top>x</a>\xA3\xA1", false},          // case-sensitive
        {G("</A>！<a target=_top>x"), false},             // the link must come first
        {G("target=_top>\r\n...\r\n</A>！ more"), true},  // "." takes line ends too
        {G("<a target=_self>x</A>！"), false},
        {"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MarkupHasExamLink(c.markup), c.matches) << c.markup;
    }
}

TEST(MarkupHasExamLink, StaysFastOnMarkupFullOfLinkStarts) {
    std::string markup;
    // A megabyte of link starts without the 0xA3 byte: a search that scanned to the end again from
    // each start would take quadratic time. The match appended below shows that the end is still
    // reached.
    while (markup.size() < 1024 * 1024) {
        markup += "<a target=_top>x</A> ";
    }
    EXPECT_FALSE(MarkupHasExamLink(markup));
    EXPECT_TRUE(MarkupHasExamLink(markup + "</A>\xA3"));
}

}  // namespace
}  // namespace quorvane::exam
