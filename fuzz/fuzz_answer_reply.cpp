// A reply as the service's bytes give it, read into the bank, then every
// question looked up in it: every answer found is a line of the bank.
#include <cstdlib>
#include <string>

#include "answer/AnswerRequest.h"
#include "exam/AnswerLookup.h"
#include "exam/AnswerReply.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto reply = quorvane::exam::ParseAnswerReply(text);
    if (!reply) {
        return 0;
    }
    for (const std::string& line : reply->answerBank) {
        for (const std::string& answer : quorvane::exam::FindAnswerLines(line, reply->answerBank)) {
            if (answer.size() > text.size()) {
                std::abort();
            }
        }
    }
    // The deciphering path the client takes on the same bytes.
    quorvane::exam::ParseAnswerReply(quorvane::answer::DecipherText(text, "mtw264053"));
    return 0;
}
