#include "exam/ExamLink.h"

#include <boost/regex.hpp>
#include <exception>

namespace quorvane::exam {
namespace {

constexpr std::string_view kLinkStart = "target=_top>";

const boost::regex& ExamLinkPattern() {
    static const boost::regex pattern("target=_top>.*</A>\xA3\xA1?", boost::regex::perl);
    return pattern;
}

}  // namespace

bool MarkupHasExamLink(std::string_view markup) {
    // Any match starts at an occurrence of "target=_top>", and one starting
    // at the first occurrence exists whenever one does: a later start sees
    // only less of the text. So one anchored attempt decides, in linear time,
    // where a plain search would retry the greedy ".*" from every occurrence.
    const std::size_t first = markup.find(kLinkStart);
    if (first == std::string_view::npos) {
        return false;
    }
    try {
        return boost::regex_search(markup.data() + first, markup.data() + markup.size(),
                                   ExamLinkPattern(), boost::match_continuous);
    } catch (const std::exception&) {
        return false;  // Boost.Regex gave up on the input
    }
}

}  // namespace quorvane::exam
