// The answer index alone: requests of 100 questions against a bank of
// 100 000, random, so lookups miss the caches as in a service. Every
// question asked as the bank has it (Exact); every tenth reworded a little
// and answered near (Reworded), either from a set of 256 requests asked
// over and over, whose near answers the index keeps (/0), or nearly every
// reworded question new (/1), so near answers are looked up afresh.
#include <benchmark/benchmark.h>

#include <random>

#include "AnswerIndex.h"
#include "load/LoadExchanges.h"
#include "text/GbkCodec.h"

namespace {

using quorvane::services::AnswerIndex;
using quorvane::services::BankEntry;

const std::vector<BankEntry>& Bank() {
    static const std::vector<BankEntry> bank = quorvane::bench::LoadBank(100000);
    return bank;
}

const AnswerIndex& Index() {
    static const AnswerIndex index(Bank(), 0.8);
    return index;
}

// A request whose every tenth question, when `reworded`, has the text of
// `variant` added: the same variant, the same request.
std::string Request(std::mt19937& random, bool reworded, std::uint64_t variant) {
    std::string request = "QUESTIONS\r\n";
    for (int q = 0; q < 100; ++q) {
        std::string question = Bank()[random() % Bank().size()].question;
        if (reworded && q % 10 == 9) {
            question += quorvane::text::Utf8ToGbk("呢") + std::to_string(variant % 10);
        }
        request += question + "\r\n";
    }
    return request;
}

void Repeated(benchmark::State& state, bool reworded) {
    std::mt19937 random(11);
    std::vector<std::string> requests;
    for (int r = 0; r < 256; ++r) {
        requests.push_back(Request(random, reworded, 0));
    }
    for (const std::string& request : requests) {
        Index().Answer(request);  // what the index keeps, kept
    }
    std::size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Index().Answer(requests[next++ % requests.size()]));
    }
}

void BM_Exact(benchmark::State& state) {
    Repeated(state, false);
}
BENCHMARK(BM_Exact)->Unit(benchmark::kMicrosecond);

void BM_Reworded(benchmark::State& state) {
    if (state.range(0) == 0) {
        Repeated(state, true);
        return;
    }
    std::mt19937 random(12);
    std::uint64_t variant = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string request = Request(random, true, variant++);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Index().Answer(request));
    }
}
BENCHMARK(BM_Reworded)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
