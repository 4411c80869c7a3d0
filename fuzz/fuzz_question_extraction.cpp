// Question extraction on any page text, with the plain regex search over the
// whole text as the oracle: on inputs where that search completes, both find
// the same matches. Every match is then cleaned.
#include <boost/regex.hpp>
#include <cstdlib>
#include <exception>

#include "exam/QuestionExtraction.h"

using namespace quorvane::exam;

namespace {

// The matches as a single regex search for all of them gives them, or false
// when Boost.Regex gives up on the input.
bool OracleMatches(const std::string& text, const boost::regex& pattern,
                   std::vector<MatchRecord>& out) {
    try {
        for (boost::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            out.push_back({static_cast<std::size_t>(it->position(std::size_t{0})),
                           static_cast<std::size_t>(it->length(std::size_t{0}))});
        }
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const boost::regex pattern = CompileQuestionPattern();
    const std::string text(reinterpret_cast<const char*>(data), size);

    const std::vector<MatchRecord> found = SearchQuestions(text, pattern);
    std::vector<MatchRecord> expected;
    if (OracleMatches(text, pattern, expected) && found != expected) {
        std::abort();
    }

    boost::regex perPage;
    const PageQuestions page = FindQuestionMatches(text, perPage);
    int position = 1;
    for (const MatchRecord& match : page.matches) {
        if (match.offset + match.length > page.pageText.size()) {
            std::abort();
        }
        const CleanedQuestion cleaned = CleanQuestionText(
            std::string_view(page.pageText).substr(match.offset, match.length), position++);
        // One line per question in the request, the list text without its end.
        if (cleaned.requestText != cleaned.listText + "\r\n" ||
            cleaned.listText.find("\r\n") != std::string::npos) {
            std::abort();
        }
    }
    return 0;
}
