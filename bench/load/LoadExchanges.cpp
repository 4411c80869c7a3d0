/*
 * Makes the question bank and the enciphered request and reply pairs for the load runs. Both
 * number their questions through the same seeded generator, so requests can name bank questions
 * without being handed the bank; the index passed in should therefore hold LoadBank(bankSize).
 */
#include "LoadExchanges.h"

#include <random>

#include "BuildConstants.h"
#include "SampleQuestions.h"
#include "answer/AnswerRequest.h"
#include "answer/MessageFrame.h"
#include "text/GbkCodec.h"

namespace quorvane::bench {
namespace {

const std::string kKey(build::kCipherKey);

// The n-th question, the same for the same n.
std::string Question(int n) {
    std::mt19937 random(static_cast<std::mt19937::result_type>(n));
    return MakeQuestion(random);
}

std::string Answer(int n) {
    return text::Utf8ToGbk(n % 2 ? "A、符合要求" : "B、不符合要求");
}

}  // namespace

std::vector<services::BankEntry> LoadBank(int size) {
    std::vector<services::BankEntry> entries;
    entries.reserve(static_cast<std::size_t>(size));
    for (int n = 0; n < size; ++n) {
        entries.push_back({Question(n), Answer(n)});
    }
    return entries;
}

std::vector<Exchange> MakeExchanges(const services::AnswerIndex& index, int bankSize, int questions,
                                    int variants) {
    std::mt19937 random(42);
    // Both bounds are inclusive, and bankSize must be at least 1.
    std::uniform_int_distribution<int> known(0, bankSize - 1);
    std::vector<Exchange> exchanges;
    for (int v = 0; v < variants; ++v) {
        std::string request = "123456\r\n";
        for (int q = 0; q < questions; ++q) {
            // Of 20 questions, q = 9 is reworded, q = 19 is new and the other 18 are known.
            if (q % 10 != 9) {
                request += Question(known(random));
            } else if (q % 20 == 9) {
                request += Perturb(Question(known(random)), random);
            } else {
                // Numbers from bankSize up are outside the bank and differ between variants: bank
                // 1000, 20 questions, v = 2, q = 19 gives 1059.
                request += Question(bankSize + v * questions + q);
            }
            request += "\r\n";
        }
        // Only the request is framed, since the client compares the payload after unframing.
        exchanges.push_back({answer::EncodeMessage("0011", answer::EncipherText(request, kKey)),
                             answer::EncipherText(index.Reply(request), kKey)});
    }
    return exchanges;
}

}  // namespace quorvane::bench
