#pragma once

#include <boost/regex.hpp>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvane::exam {

// One match of the question pattern: byte offset and length within pageText.
struct MatchRecord {
    std::size_t offset = 0;
    std::size_t length = 0;

    friend bool operator==(const MatchRecord&, const MatchRecord&) = default;
};

// Everything known about the open exam. All texts are GBK bytes. Only the
// window thread touches it; the answer reply is posted there before it is applied.
struct ExamState {
    // Always refers to the current pageText; the two are replaced together.
    std::vector<MatchRecord> QuestionMatches;
    std::string pageText;
    std::string pageMarkup;
    // Question N is element N - 1.
    std::vector<std::string> QuestionList;
    // The latest non-empty reply's lines after its two header lines.
    std::vector<std::string> AnswerBank;
    std::int32_t navigationLimit = 0;
    // 0 while no question is shown.
    std::int32_t currentQuestion = 0;
    std::string currentAddress;
    std::string requestIdentifier;
    boost::regex questionPattern;
    // Why the latest page read gave nothing; empty after one that succeeded.
    std::string pageReadFailure;
};

}  // namespace quorvane::exam
