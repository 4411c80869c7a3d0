// How long the answer service takes to find the near match of a question its
// bank lacks, with a bank of realistic questions: each lookup timed on its
// own, percentiles printed.
//   quorvane_near_match_bench [--bank-size N] [--lookups N] [--similar T]
//
// The bank's questions mix phrases that recur across a rules exam (卖家,
// 商品, 是否, 处罚 ...) with characters drawn from the 3755 common ones, 12
// to 40 characters long. Half the lookups are bank questions with one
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
#include "text/GbkCodec.h"

namespace po = boost::program_options;
using namespace quorvane;

namespace {

constexpr const char* kPhrases[] = {
    "卖家", "买家", "商品", "发布", "规则", "退款", "店铺", "处罚", "描述", "价格", "物流",
    "评价", "违规", "申诉", "类目", "图片", "是否", "可以", "应当", "属于", "什么", "行为",
    "多少", "天内", "扣分", "平台", "交易", "订单", "发货", "退货", "保证金", "虚假",
    "标题", "品牌", "商标", "知识产权", "消费者", "售后", "赔付", "关闭", "屏蔽", "下架"};

// A common GB2312 level-one character, as GBK bytes.
std::string CommonCharacter(std::mt19937& random) {
    std::uniform_int_distribution<int> row(0xB0, 0xD7);
    std::uniform_int_distribution<int> cell(0xA1, 0xFE);
    int r = row(random);
    int c = cell(random);
    if (r == 0xD7 && c > 0xF9) {
        c = 0xF9;
    }
    return {static_cast<char>(r), static_cast<char>(c)};
}

std::string MakeQuestion(std::mt19937& random) {
    std::uniform_int_distribution<int> length(12, 40);
    std::uniform_int_distribution<int> phrase(0, std::size(kPhrases) - 1);
    std::bernoulli_distribution usePhrase(0.4);
    const int target = length(random);
    std::string question;
    int characters = 0;
    while (characters < target) {
        if (usePhrase(random)) {
            const std::string gbk = text::Utf8ToGbk(kPhrases[phrase(random)]);
            question += gbk;
            characters += static_cast<int>(gbk.size() / 2);
        } else {
            question += CommonCharacter(random);
            ++characters;
        }
    }
    return question + text::Utf8ToGbk("？");
}

// One character changed, a comma put in and the question mark made ASCII,
// as an exam site's next sitting might show it.
std::string Perturb(const std::string& question, std::mt19937& random) {
    std::string changed = question.substr(0, question.size() - 2);  // drop "？"
    std::uniform_int_distribution<std::size_t> at(0, changed.size() / 2 - 1);
    const std::size_t position = at(random) * 2;
    changed.replace(position, 2, CommonCharacter(random));
    const std::size_t comma = (changed.size() / 4) * 2;
    changed.insert(comma, text::Utf8ToGbk("，"));
    return changed + "?";
}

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
    const double buildMs = std::chrono::duration<double, std::milli>(
                               std::chrono::steady_clock::now() - buildStart)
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
        micros.push_back(std::chrono::duration<double, std::micro>(
                             std::chrono::steady_clock::now() - start)
                             .count());
    }
    std::printf("bank %d questions (index built in %.0f ms); %d lookups at similarity %.2f, "
                "%d found near\n",
                bankSize, buildMs, lookups, threshold, found);
    std::printf("near-match lookup: p50 %.1f us, p90 %.1f us, p99 %.1f us, max %.1f us\n",
                Percentile(micros, 0.50), Percentile(micros, 0.90), Percentile(micros, 0.99),
                Percentile(micros, 1.0));
    return 0;
}
