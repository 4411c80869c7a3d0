// How long the answer service takes to find the near match of a question its
// bank lacks, with a bank of realistic questions: each lookup timed on its
// own, percentiles printed.
//   quorvane_near_match_bench [--bank-size N] [--lookups N] [--similar T]
//
// The bank's questions are SampleQuestions.h's. Half the lookups are bank questions with one
// character changed and punctuation or width altered (found near), half are
// new questions of the same kind (not found).
#include <algorithm>
#include <boost/program_options.hpp>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "NearMatch.h"
#include "SampleQuestions.h"

namespace po = boost::program_options;
using namespace quorvane;
using bench::MakeQuestion;
using bench::Perturb;

namespace {

double Percentile(std::vector<double> sorted, double p) {
    std::sort(sorted.begin(), sorted.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(sorted.size() - 1));
    return sorted[index];
}

}  // namespace

int main(int argc, char** argv) {
    po::options_description described("options");
    described.add_options()("bank-size", po::value<int>()->default_value(100000), "bank questions")(
        "lookups", po::value<int>()->default_value(20000), "questions looked up")(
        "similar", po::value<double>()->default_value(0.90), "threshold");
    po::variables_map options;
    po::store(po::parse_command_line(argc, argv, described), options);
    const int bankSize = options["bank-size"].as<int>();
    const int lookups = options["lookups"].as<int>();
    const double threshold = options["similar"].as<double>();

    std::mt19937 random(20261213);
    std::vector<std::string> bank;
    bank.reserve(static_cast<std::size_t>(bankSize));
    for (int i = 0; i < bankSize; ++i) {
        bank.push_back(MakeQuestion(random));
    }
    const auto buildStart = std::chrono::steady_clock::now();
    const services::NearMatchFinder finder(bank);
    const double buildMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - buildStart)
            .count();

    std::vector<std::string> asked;
    std::uniform_int_distribution<int> pick(0, bankSize - 1);
    for (int i = 0; i < lookups; ++i) {
        asked.push_back(i % 2 == 0 ? Perturb(bank[static_cast<std::size_t>(pick(random))], random)
                                   : MakeQuestion(random));
    }
    std::vector<double> micros;
    micros.reserve(asked.size());
    int found = 0;
    for (const std::string& question : asked) {
        const auto start = std::chrono::steady_clock::now();
        found += finder.Find(question, threshold) ? 1 : 0;
        micros.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    std::printf(
        "bank %d questions (index built in %.0f ms); %d lookups at similarity %.2f, "
        "%d found near\n",
        bankSize, buildMs, lookups, threshold, found);
    std::printf("near-match lookup: p50 %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n",
                Percentile(micros, 0.50), Percentile(micros, 0.90), Percentile(micros, 0.99),
                Percentile(micros, 1.0));
    return 0;
}
