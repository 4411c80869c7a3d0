/*
 * Checks how a reply splits into two header lines and a bank: the first header gives the
 * navigation limit, and a missing or empty header means there is no reply.
 */
#include <gtest/gtest.h>

#include "exam/AnswerReply.h"
#include "support/Gbk.h"

namespace quorvane::exam {
namespace {

using test::G;

TEST(ParseAnswerReply, ReadsTheHeadersAndKeepsTheRestAsTheBank) {
    struct Case {
        std::string name;
        std::string text;
        // Without a value, the parser has to return no reply, and the row's bank is not compared.
        std::optional<std::int32_t> limit;
        std::vector<std::string> bank;
    };
    // A header has to be non-empty but need not be a number: x reads as 0 and the reply still
    // counts.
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
        // Stops on a mismatch, because the lines below dereference the expected limit.
        ASSERT_EQ(reply.has_value(), c.limit.has_value()) << c.name;
        if (reply) {
            EXPECT_EQ(reply->navigationLimit, *c.limit) << c.name;
            EXPECT_EQ(reply->answerBank, c.bank) << c.name;
        }
    }
}

}  // namespace
}  // namespace quorvane::exam
