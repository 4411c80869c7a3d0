#pragma once

#include <boost/regex.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "exam/ExamState.h"

namespace quorvane::exam {

// The numbered-question pattern in GBK: one or two digits, "、", then as few
// bytes as possible up to and including the first CR LF.
inline constexpr std::string_view kQuestionPattern = "[0-9]{1,2}\xA1\xA2.*?\r\n";

boost::regex CompileQuestionPattern();

struct PageQuestions {
    std::string pageText;
    std::vector<MatchRecord> matches;
};

// Normalises the page's visible text and finds every question in it.
// `questionPattern` holds the compiled question pattern afterwards; it is
// compiled only when it does not already. Never throws.
PageQuestions FindQuestionMatches(std::string rawText, boost::regex& questionPattern);

// All non-overlapping matches of the compiled question pattern in `pageText`,
// left to right. Never throws.
std::vector<MatchRecord> SearchQuestions(std::string_view pageText, const boost::regex& pattern);

struct CleanedQuestion {
    std::string listText;     // shown and compared with the answer bank
    std::string requestText;  // sent to the answer service; keeps the final CR LF
};

// Cleans one match text; `position` is the match's place in the list, from 1.
CleanedQuestion CleanQuestionText(std::string_view matchText, int position);

}  // namespace quorvane::exam
