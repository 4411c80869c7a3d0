#include "exam/QuestionExtraction.h"

#include <exception>
#include <iterator>

#include "text/ByteScan.h"
#include "text/GbkLiteral.h"
#include "text/GbkText.h"

namespace quorvane::exam {
namespace {

using text::Gbk;

constexpr std::string_view kEnumerationComma = "\xA1\xA2";  // 、
constexpr std::string_view kCrLf = "\r\n";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

constexpr std::string_view kFullWidthQuestionMark = "\xA3\xBF";  // ？

}  // namespace

boost::regex CompileQuestionPattern() {
    return boost::regex(kQuestionPattern.begin(), kQuestionPattern.end(), boost::regex::perl);
}

std::vector<MatchRecord> SearchQuestions(std::string_view pageText, const boost::regex& pattern) {
    std::vector<MatchRecord> matches;
    const char* const begin = pageText.data();
    // Every match starts one or two digits before a "、" and ends at the first
    // CR LF after it. A memory search finds each candidate comma and that line
    // end; Boost.Regex then decides the candidate, anchored at its start and
    // bounded by the line end. So the regex engine never walks the bytes
    // between questions, and the lazy ".*?" never runs to the end of the text
    // from every candidate, which is quadratic on a page full of "N、" with no
    // line end behind them.
    std::size_t pos = 0;
    std::size_t comma = pageText.find(kEnumerationComma, 1);
    try {
        while (comma != std::string_view::npos) {
            std::size_t start = comma;
            if (comma >= pos + 2 && IsDigit(pageText[comma - 2]) && IsDigit(pageText[comma - 1])) {
                start = comma - 2;
            } else if (comma >= pos + 1 && IsDigit(pageText[comma - 1])) {
                start = comma - 1;
            }
            if (start == comma) {
                comma = pageText.find(kEnumerationComma, comma + 1);
                continue;
            }
            const std::size_t lineEnd = pageText.find(kCrLf, comma + kEnumerationComma.size());
            if (lineEnd == std::string_view::npos) {
                break;  // no later match can end anywhere either
            }
            boost::cmatch found;
            if (boost::regex_search(begin + start, begin + lineEnd + kCrLf.size(), found, pattern,
                                    boost::match_continuous)) {
                const auto length = static_cast<std::size_t>(found.length(0));
                matches.push_back({start, length});
                pos = start + length;
                comma = pageText.find(kEnumerationComma, pos + 1);
            } else {
                comma = pageText.find(kEnumerationComma, comma + 1);
            }
        }
    } catch (const std::exception&) {
        // Boost.Regex gives up on input it finds too complex; the matches found so far stand.
    }
    return matches;
}

PageQuestions FindQuestionMatches(std::string rawText, boost::regex& questionPattern) {
    if (questionPattern.empty() || questionPattern.flags() != boost::regex::perl ||
        questionPattern.str() != kQuestionPattern) {
        questionPattern = CompileQuestionPattern();
    }
    const std::string& ratio = Gbk<"1：1">();
    const std::string& basicQuestion = Gbk<"(基础题)">();
    const std::string commaCr = std::string(kEnumerationComma) + "\r";
    PageQuestions found{std::move(rawText), {}};
    std::string& pageText = found.pageText;
    // Most pages lack some of the phrases, and a page being loaded often has
    // no line end, so no question. One scan for a byte of each phrase and for
    // the CR that ends every question spares the passes, and the search, that
    // could find nothing. The passes only take bytes away (the last keeps its
    // "、"), so a byte the raw page lacks, the normalised page lacks too.
    const char probes[] = {ratio[2], basicQuestion.back(), '\r'};  // the trail of "：", ")", CR
    const unsigned present = text::BytesOccurring(pageText, {probes, std::size(probes)});
    // In this order, each on what the one before left: a removal can join the
    // halves of a later phrase. In place, as the page is ours to change.
    if ((present & 1u) != 0) {
        text::ReplacePhraseInPlace(pageText, ratio, {});
    }
    if ((present & 2u) != 0) {
        text::ReplacePhraseInPlace(pageText, basicQuestion, {});
    }
    if ((present & 4u) != 0) {
        // A CR right after "、" is dropped; the LF behind it stays.
        text::ReplacePhraseInPlace(pageText, commaCr, kEnumerationComma);
        found.matches = SearchQuestions(pageText, questionPattern);
    }
    return found;
}

CleanedQuestion CleanQuestionText(std::string_view matchText, int position) {
    std::string cleaned = text::RemovePhrase(matchText, Gbk<"规则详情请看这里">());
    cleaned = text::RemoveAllSpaces(cleaned);
    cleaned = text::RemovePhrase(cleaned, Gbk<"查看规则请点这里">());
    cleaned = text::ReplacePhrase(cleaned, "?", kFullWidthQuestionMark);
    cleaned =
        text::RemovePhrase(cleaned, text::DecimalText(position) + std::string(kEnumerationComma));
    // One line per question in the request: a CR LF left inside the question
    // would be read by the service as a question of its own, and every later
    // answer would go to the wrong question. The space removal may join a lone
    // CR and a lone LF into one, and so may this removal itself ("\r\r\n\n"
    // loses its middle pair and is "\r\n" again), hence until none is left. A
    // CR always begins a character, so every pass removes what `find` saw.
    CleanedQuestion result;
    result.listText = std::move(cleaned);
    while (result.listText.find(kCrLf) != std::string::npos) {
        result.listText = text::RemovePhrase(result.listText, kCrLf);
    }
    result.requestText = result.listText + std::string(kCrLf);
    return result;
}

}  // namespace quorvane::exam
