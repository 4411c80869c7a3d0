// Question search on a normal exam page and on a hostile one, measured next to
// a hand-written linear scanner for the same pattern (the yardstick) and the
// plain Boost.Regex search that the production code avoids.
#include <benchmark/benchmark.h>

#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "exam/QuestionExtraction.h"
#include "text/GbkCodec.h"

namespace {

using quorvane::exam::MatchRecord;

constexpr std::string_view kComma = "\xA1\xA2";

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// The yardstick: one pass, digits then "、", then the first CR LF.
std::vector<MatchRecord> ScanQuestions(std::string_view text) {
    std::vector<MatchRecord> matches;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!IsDigit(text[i])) {
            ++i;
            continue;
        }
        std::size_t prefix = 0;
        if (text.substr(i + 1, 2) == kComma) {
            prefix = 3;
        } else if (i + 1 < text.size() && IsDigit(text[i + 1]) && text.substr(i + 2, 2) == kComma) {
            prefix = 4;
        } else {
            ++i;
            continue;
        }
        const std::size_t lineEnd = text.find("\r\n", i + prefix);
        if (lineEnd == std::string_view::npos) {
            break;
        }
        matches.push_back({i, lineEnd + 2 - i});
        i = lineEnd + 2;
    }
    return matches;
}

std::vector<MatchRecord> PlainRegexSearch(const std::string& text, const boost::regex& pattern) {
    std::vector<MatchRecord> matches;
    try {
        for (boost::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) {
            matches.push_back(
                {static_cast<std::size_t>(it->position()), static_cast<std::size_t>(it->length())});
        }
    } catch (const std::exception&) {
        matches.clear();
    }
    return matches;
}

// About 190 KB of exam page: rules paragraphs, 100 questions with four
// options each, and navigation text, every line ending in CR LF.
const std::string& NormalPage() {
    static const std::string page = [] {
        const std::string rule = quorvane::text::Utf8ToGbk(
            "卖家应当遵守平台规则，如实描述商品信息，不得发布违禁商品，违者将按照相关规定处理。"
            "规则详情请看这里\r\n");
        const std::string option = quorvane::text::Utf8ToGbk("A、符合规定的做法，可以继续经营\r\n");
        std::string text;
        int question = 1;
        while (text.size() < 190 * 1024) {
            for (int i = 0; i < 4; ++i) {
                text += rule;
            }
            text += std::to_string(question % 100) +
                    quorvane::text::Utf8ToGbk("、以下关于商品发布的说法，正确的是？(基础题)\r\n");
            for (int i = 0; i < 4; ++i) {
                text += option;
            }
            ++question;
        }
        return text;
    }();
    return page;
}

// 1 MB of "1、" and no line end anywhere.
const std::string& HostilePage() {
    static const std::string page = [] {
        std::string text;
        while (text.size() < 1024 * 1024) {
            text += "1\xA1\xA2";
        }
        return text;
    }();
    return page;
}

const std::string& Page(const benchmark::State& state) {
    return state.range(0) == 0 ? NormalPage() : HostilePage();
}

void Label(benchmark::State& state, std::size_t matches) {
    state.SetLabel(state.range(0) == 0 ? "normal page" : "hostile page");
    state.counters["matches"] = static_cast<double>(matches);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(Page(state).size()));
}

void BM_SearchQuestions(benchmark::State& state) {
    const std::string& page = Page(state);
    const boost::regex pattern = quorvane::exam::CompileQuestionPattern();
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = quorvane::exam::SearchQuestions(page, pattern).size();
        benchmark::DoNotOptimize(matches);
    }
    Label(state, matches);
}

void BM_LinearScanner(benchmark::State& state) {
    const std::string& page = Page(state);
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = ScanQuestions(page).size();
        benchmark::DoNotOptimize(matches);
    }
    Label(state, matches);
}

void BM_PlainRegexSearch(benchmark::State& state) {
    const std::string& page = Page(state);
    const boost::regex pattern = quorvane::exam::CompileQuestionPattern();
    std::size_t matches = 0;
    for (auto _ : state) {
        matches = PlainRegexSearch(page, pattern).size();
        benchmark::DoNotOptimize(matches);
    }
    Label(state, matches);
}

// The whole progress-event work: normalisation, compiling, searching. The
// page read hands over a string of its own, so its copy is not timed.
void BM_FindQuestionMatches(benchmark::State& state) {
    const std::string& page = Page(state);
    boost::regex pattern;
    std::size_t matches = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string pageRead = page;
        state.ResumeTiming();
        matches = quorvane::exam::FindQuestionMatches(std::move(pageRead), pattern).matches.size();
        benchmark::DoNotOptimize(matches);
    }
    Label(state, matches);
}

BENCHMARK(BM_SearchQuestions)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinearScanner)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindQuestionMatches)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRegexSearch)->Arg(0)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PlainRegexSearch)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
