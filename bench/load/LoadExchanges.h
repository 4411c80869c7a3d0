#pragma once

#include <string>
#include <vector>

#include "AnswerIndex.h"
#include "BankStore.h"

namespace quorvane::bench {

// The bank the load runs answer from: `size` questions of a rules exam's
// kind (SampleQuestions.h), each with one answer; the same for the same size.
std::vector<services::BankEntry> LoadBank(int size);

// One request as it goes on the wire and the reply payload it must get.
struct Exchange {
    std::string requestWire;      // framed, enciphered
    std::string expectedPayload;  // enciphered reply payload
};

// `variants` requests of `questions` questions each: nine in ten from the
// bank, the tenth not in it (half of those a bank question reworded a little,
// answered near at `index`'s threshold, half new), with the replies `index`
// gives. Deterministic.
std::vector<Exchange> MakeExchanges(const services::AnswerIndex& index, int bankSize, int questions,
                                    int variants);

}  // namespace quorvane::bench
