#include <gtest/gtest.h>

#include "answer/AnswerRequest.h"
#include "answer/PayloadCipher.h"
#include "support/Gbk.h"

namespace quorvane::answer {
namespace {

using test::G;

TEST(BuildAnswerRequest, PutsTheIdentifierLineBeforeTheQuestions) {
    EXPECT_EQ(BuildAnswerRequest("42", "q1\r\nq2\r\n"), "42\r\nq1\r\nq2\r\n");
    EXPECT_EQ(BuildAnswerRequest("", "q1\r\n"), "\r\nq1\r\n");
}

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
    while (markup.size() < 1024 * 1024) {
        markup += "<a target=_top>x</A> ";
    }
    EXPECT_FALSE(MarkupHasExamLink(markup));
    EXPECT_TRUE(MarkupHasExamLink(markup + "</A>\xA3"));
}

TEST(ParseAnswerReply, ReadsTheHeadersAndKeepsTheRestAsTheBank) {
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::int32_t> limit;
        std::vector<std::string> bank;
    };
    const Case cases[] = {
        {"a full reply", "3\r\n2\r\nq1\r\na1\r\nq2\r\na2\r\n", 3, {"q1", "a1", "q2", "a2"}},
        {"no final line end", "3\r\n1\r\nq1\r\na1", 3, {"q1", "a1"}},
        {"an empty line is a line", "3\r\n1\r\nq1\r\n\r\na1\r\n", 3, {"q1", "", "a1"}},
        {"headers only", "10\r\n0\r\n", 10, {}},
        {"full-width digits", G("１２\r\n０\r\nq\r\na"), 12, {"q", "a"}},
        {"a first line without a number reads 0", "x\r\n0\r\nq\r\na", 0, {"q", "a"}},
        {"no text", "", std::nullopt, {}},
        {"one line", "3", std::nullopt, {}},
        {"an empty first line", "\r\n2\r\nq\r\na", std::nullopt, {}},
        {"an empty second line", "3\r\n\r\nq\r\na", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        const std::optional<AnswerReply> reply = ParseAnswerReply(c.text);
        ASSERT_EQ(reply.has_value(), c.limit.has_value()) << c.name;
        if (reply) {
            EXPECT_EQ(reply->navigationLimit, *c.limit) << c.name;
            EXPECT_EQ(reply->answerBank, c.bank) << c.name;
        }
    }
}

TEST(DecipherText, TakesTheTextUpToTheFirstZeroByte) {
    const std::string key = "mtw264053";
    const std::string payload =
        PayloadCipher::encrypt(std::string("1\r\n0\r\n\0garbage", 15), key, CipherMode::Stream);
    EXPECT_EQ(DecipherText(payload, key), "1\r\n0\r\n");
    EXPECT_EQ(DecipherText("", key), "");
    EXPECT_EQ(DecipherText(EncipherText("text", key), key), "text");
}

}  // namespace
}  // namespace quorvane::answer
