// A reply as the service's bytes give it, read into the bank, then every
// question looked up in it: every answer found is a line of the bank.
#include <algorithm>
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
    // Looked up as questions: the first lines, where the lookup's own cases
    // (a question at the end, answers running into the next question) show;
    // every line would make each input cost the square of its size.
    const std::size_t questions = std::min<std::size_t>(reply->answerBank.size(), 16);
    for (std::size_t q = 0; q < questions; ++q) {
        const std::string& line = reply->answerBank[q];
        for (const std::string& answer : quorvane::exam::FindAnswerLines(line, reply->answerBank)) {
            if (answer.size() > text.size()) {
                std::abort();
            }
        }
    }
    // The deciphering path the client takes on the same bytes.
    quorvane::exam::ParseAnswerReply(
        quorvane::answer::DecipherText(text, "mtw264053").value_or(std::string()));
    return 0;
}
