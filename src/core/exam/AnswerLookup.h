#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quorvane::exam {

// Every bank line that follows a line equal to the question, in bank order.
// Every line is compared, answers included; a matching last line has no answer.
std::vector<std::string> FindAnswerLines(std::string_view question,
                                         const std::vector<std::string>& answerBank);

}  // namespace quorvane::exam
