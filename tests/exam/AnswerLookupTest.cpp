/*
 * Checks a lookup that walks the bank line by line and returns the line after each one equal to
 * the question, in bank order.
 */
#include <gtest/gtest.h>

#include "exam/AnswerLookup.h"

namespace quorvane::exam {
namespace {

TEST(FindAnswerLines, ScansEveryLine) {
    struct Case {
        std::string name;
        std::string question;
        std::vector<std::string> bank;
        std::vector<std::string> answers;
    };
    const Case cases[] = {
        {"no match", "q", {"a", "b"}, {}},
        {"one pair", "q", {"x", "1", "q", "A"}, {"A"}},
        {"two answers in bank order", "q", {"q", "A", "x", "1", "q", "B"}, {"A", "B"}},
        {"an answer equal to the question chains", "q", {"q", "q", "B"}, {"q", "B"}},
        {"a matching last line has no answer", "q", {"x", "1", "q"}, {}},
        {"an empty question matches an empty line", "", {"", "A"}, {"A"}},
        {"an empty bank", "q", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindAnswerLines(c.question, c.bank), c.answers) << c.name;
    }
}

}  // namespace
}  // namespace quorvane::exam
