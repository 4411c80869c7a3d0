/*
 * Collects answers by exact comparison of the question with the bank lines, each hit giving the
 * line after it.
 */
#include "exam/AnswerLookup.h"

namespace quorvane::exam {

std::vector<std::string> FindAnswerLines(std::string_view question,
                                         const std::vector<std::string>& answerBank) {
    std::vector<std::string> answers;
    // Adding to the index instead of subtracting from size() keeps an empty bank from
    // underflowing.
    for (std::size_t line = 0; line + 1 < answerBank.size(); ++line) {
        if (answerBank[line] == question) {
            answers.push_back(answerBank[line + 1]);
        }
    }
    return answers;
}

}  // namespace quorvane::exam
