/*
 * Checks the way from raw page text to questions. FindQuestionMatches normalises the page and
 * records where the numbered questions lie, and CleanQuestionText turns one match and its position
 * into the text for the list and the text for the request. The search and the normalising are held
 * against plain reference versions on random text, and large repetitive pages guard their running
 * time. The text is GBK, so offsets and lengths count bytes.
 */
#include <gtest/gtest.h>

#include <random>

#include "exam/QuestionExtraction.h"
#include "support/Gbk.h"
#include "text/GbkText.h"

namespace quorvane::exam {
namespace {

using test::G;

// Offsets refer to the normalised pageText, so the matches are cut from that and not from the raw
// page.
std::vector<std::string> MatchTexts(const PageQuestions& found) {
    std::vector<std::string> texts;
    for (const MatchRecord& match : found.matches) {
        texts.push_back(found.pageText.substr(match.offset, match.length));
    }
    return texts;
}

PageQuestions Find(const std::string& rawText) {
    // An empty regex will do, because FindQuestionMatches compiles the question pattern into the
    // one it is given.
    boost::regex pattern;
    return FindQuestionMatches(rawText, pattern);
}

// What Boost.Regex alone makes of the text: the definition of the matches.
std::vector<MatchRecord> PlainRegexMatches(const std::string& text) {
    const boost::regex pattern = CompileQuestionPattern();
    std::vector<MatchRecord> matches;
    // A default-constructed iterator marks the end. The search resumes behind the last match, so
    // matches do not overlap.
    for (boost::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
        matches.push_back(
            {static_cast<std::size_t>(it->position()), static_cast<std::size_t>(it->length())});
    }
    return matches;
}

TEST(FindQuestionMatches, FindsNumberedQuestionsUpToTheirLineEnd) {
    struct Case {
        std::string name;
        std::string page;
        std::vector<std::string> matches;
    };
    // In the three-digit row the comma must follow at most two digits, so 123、 matches from the 2.
    // In the last but one row, removing 1：1 leaves 3、(基础题)戊, and removing the phrase then leaves
    // 3、戊.
    const Case cases[] = {
        {"plain lines", G("标题\r\n1、甲\r\n12、乙？\r\n"), {G("1、甲\r\n"), G("12、乙？\r\n")}},
        {"three digits start at the last two", G("123、丙\r\n"), {G("23、丙\r\n")}},
        {"the last question without a line end", G("1、甲\r\n2、乙"), {G("1、甲\r\n")}},
        {"no line end at all", G("1、甲"), {}},
        {"a CR after the comma is dropped", G("5、\r\n丁\r\n"), {G("5、\n丁\r\n")}},
        {"the lazy match stops at the first line end", G("1、a\nb\r\n\r\n"), {G("1、a\nb\r\n")}},
        {"a comma inside a match starts no match", G("1、甲2、乙\r\n"), {G("1、甲2、乙\r\n")}},
        {"ratio and basic-question phrases are removed",
         G("1：13、(基础题)戊\r\n"),
         {G("3、戊\r\n")}},
        {"an unreadable page", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchTexts(Find(c.page)), c.matches) << c.name;
    }
}

TEST(FindQuestionMatches, AgreesWithThePlainRegexSearchOnRandomText) {
    // Short texts from the bytes that matter, where the plain search is cheap.
    const std::string alphabet[] = {"1",  "2",  "3",    "\xA1", "\xA2", "\xA1\xA2",
                                    "\r", "\n", "\r\n", "x",    " ",    "\xB0"};
    // A fixed seed makes a failing round come back on the next run, so the round number is enough
    // to find it.
    std::mt19937 random(20261212);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(alphabet) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    boost::regex pattern = CompileQuestionPattern();
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int i = length(random); i > 0; --i) {
            text += alphabet[pick(random)];
        }
        ASSERT_EQ(SearchQuestions(text, pattern), PlainRegexMatches(text)) << "round " << round;
    }
}

// The page as the three copying passes made it, one after the other.
std::string NormalisedBySeparatePasses(const std::string& rawText) {
    // The order of the passes shows in the result: in 1：(基础题)1 the first pass finds no 1：1, and
    // the second one creates it by joining the halves, so it stays in the text.
    std::string text = text::RemovePhrase(rawText, G("1：1"));
    text = text::RemovePhrase(text, G("(基础题)"));
    return text::ReplacePhrase(text, G("、") + "\r", G("、"));
}

// Random pages whose pieces cascade: a removal that joins the halves of a
// later phrase, lead bytes that swallow a phrase's first byte, and bytes that
// are never the second byte of a character.
TEST(FindQuestionMatches, NormalisesThePageAsTheSeparatePassesDid) {
    const std::vector<std::string> pieces = {
        G("1：1"),   G("1："), G("：1"),   "1",      G("："), G("(基础题)"), "(",
        G("基础题"), G("基"),  G("础题)"), ")",      G("、"), "\r",          "\n",
        "\xA1",      "\xA2",   "\xA3",     "\xBA",   "\x81",  "\xFF",        "\x7F",
        "\x40",      "x",      G("题"),    G("卖家")};
    std::mt19937 random(20261213);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 20000; ++round) {
        std::string page;
        for (int i = length(random); i > 0; --i) {
            page += pieces[pick(random)];
        }
        const PageQuestions found = Find(page);
        // The text is compared first; the matches are then checked against the plain search on
        // that same text, so a normalising error is not reported as a search error.
        ASSERT_EQ(found.pageText, NormalisedBySeparatePasses(page))
            << "page " << ::testing::PrintToString(page);
        ASSERT_EQ(found.matches, PlainRegexMatches(found.pageText))
            << "page " << ::testing::PrintToString(page);
    }
}

TEST(FindQuestionMatches, StaysLinearOnHostilePages) {
    // Half a million question starts without a line end: none can match, and a search that ran to
    // the end from each start would take quadratic time.
    const std::string numbered = G("1、");
    std::string hostile;
    for (int i = 0; i < 500000; ++i) {
        hostile += numbered;
    }
    EXPECT_TRUE(Find(hostile).matches.empty());

    const PageQuestions oneLong = Find(hostile + "x\r\n");
    ASSERT_EQ(oneLong.matches.size(), 1u);
    // A single match spans the whole page: 500000 times 3 bytes plus x, CR and LF gives 1500003.
    EXPECT_EQ(oneLong.matches[0], (MatchRecord{0, hostile.size() + 3}));

    const std::string question = numbered + "x\r\n";
    std::string many;
    for (int i = 0; i < 100000; ++i) {
        many += question;
    }
    // The tail after the 100000 questions has no line end and so adds no match.
    EXPECT_EQ(Find(many + hostile).matches.size(), 100000u);
}

TEST(FindQuestionMatches, CompilesThePatternIntoTheGivenRegex) {
    boost::regex empty;
    boost::regex other("[0-9]", boost::regex::perl);
    boost::regex otherFlags(kQuestionPattern.begin(), kQuestionPattern.end(), boost::regex::icase);
    // The third regex has the right pattern text but the wrong flags, so comparing the text alone
    // would not be enough to decide whether to compile again.
    for (boost::regex* pattern : {&empty, &other, &otherFlags}) {
        const PageQuestions found = FindQuestionMatches(G("1、甲\r\n"), *pattern);
        EXPECT_EQ(pattern->str(), std::string(kQuestionPattern));
        EXPECT_EQ(pattern->flags(), boost::regex::perl);
        EXPECT_EQ(found.matches.size(), 1u);
    }
}

TEST(CleanQuestionText, CleansInTheFixedOrder) {
    struct Case {
        std::string name;
        std::string match;
        int position;
        std::string listText;
        std::string requestText;
    };
    // The prefix goes only if its number equals the position, and then wherever it occurs: at
    // position 1, 1、包括1、2两项 becomes 包括2两项. In the last row a removed CR LF joins the CR before it
    // to the LF behind it, so removal repeats three times until a and b meet. The request text is
    // the list text plus CR LF.
    const Case cases[] = {
        {"the position prefix goes", G("12、题目\r\n"), 12, G("题目"), G("题目\r\n")},
        {"a printed number that is not the position stays", G("12、题目\r\n"), 11, G("12、题目"),
         G("12、题目\r\n")},
        {"a lone LF stays in both", G("5、\n题目\r\n"), 5, G("\n题目"), G("\n题目\r\n")},
        {"the prefix inside the text goes too", G("1、包括1、2两项\r\n"), 1, G("包括2两项"),
         G("包括2两项\r\n")},
        {"spaces go and ? turns full-width", G("3、 a b?\r\n"), 3, G("ab？"), G("ab？\r\n")},
        {"a number with a space before the comma is still the prefix", G("7 、题\r\n"), 7, G("题"),
         G("题\r\n")},
        {"the first phrase only without spaces", G("1、规则 详情请看这里题\r\n"), 1,
         G("规则详情请看这里题"), G("规则详情请看这里题\r\n")},
        {"the first phrase removed", G("1、规则详情请看这里题\r\n"), 1, G("题"), G("题\r\n")},
        {"the second phrase even with spaces", G("1、查看 规则请点这里题\r\n"), 1, G("题"),
         G("题\r\n")},
        {"the three-digit case at position 23", G("23、题\r\n"), 23, G("题"), G("题\r\n")},
        {"a lone CR and LF joined by the space removal stay one line", G("1、a\r \nb\r\n"), 1,
         G("ab"), G("ab\r\n")},
        {"a CR and LF joined by the line-end removal itself stay one line",
         G("1、a\r\r\r\n\n\nb\r\n"), 1, G("ab"), G("ab\r\n")},
    };
    for (const Case& c : cases) {
        const CleanedQuestion cleaned = CleanQuestionText(c.match, c.position);
        EXPECT_EQ(cleaned.listText, c.listText) << c.name;
        EXPECT_EQ(cleaned.requestText, c.requestText) << c.name;
    }
}

}  // namespace
}  // namespace quorvane::exam
