#pragma once

#include <string>

// The exam road's own texts, as GBK bytes.
namespace quorvane::exam::texts {

// The answer box's text at start-up.
const std::string& InitialAnswerText();
// The answer box when a page becomes ready for Initialize.
const std::string& UsageText();
// The first three steps of the usage instructions, shared with the longer
// instructions the answer box starts with.
const std::string& UsageSteps1To3();
const std::string& ExamFinished();
const std::string& StartAnswering();
const std::string& Connected();
const std::string& NotConnected();

}  // namespace quorvane::exam::texts
