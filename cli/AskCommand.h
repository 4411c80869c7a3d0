#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "BuildConstants.h"

namespace quorvane::cli {

enum ExitStatus : int {
    kSuccess = 0,
    kBadArguments = 2,  // also an unreadable file
    kConnectionFailed = 3,
    kNoReply = 4,
    kTooFewQuestions = 5,
};

struct AskOptions {
    std::string pageText;               // GBK, CR LF line ends
    std::optional<std::string> markup;  // GBK
    std::string host;
    int port = build::kAnswerServicePort;
    std::chrono::milliseconds timeout{10000};
    std::string cipherKey;
};

// Runs the exam road on one page as the program would: finds and cleans the
// questions, asks the answer service, then writes for each question number
// up to the navigation limit what the answer box shows after that press of
// Next (UTF-8, LF line ends), with an empty line between questions.
int RunAsk(const AskOptions& options, std::ostream& out, std::ostream& err);

// Writes the cleaned questions of a page, one a line, as the program sends them.
int RunQuestions(const std::string& pageText, std::ostream& out);

}  // namespace quorvane::cli
