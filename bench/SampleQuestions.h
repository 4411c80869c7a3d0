#pragma once

// Questions like those of a marketplace's rules exam, for the benchmarks of
// the answer service: phrases that recur across the exam (卖家, 商品, 是否,
// 处罚 ...) mixed with characters drawn from the 3755 common ones, 12 to 40
// characters long, GBK, ending in "？". Deterministic for a given generator.
#include <iterator>
#include <random>
#include <string>

#include "text/GbkCodec.h"

namespace quorvane::bench {

inline constexpr const char* kPhrases[] = {
    "卖家", "买家", "商品",     "发布",   "规则", "退款", "店铺", "处罚", "描述",   "价格", "物流",
    "评价", "违规", "申诉",     "类目",   "图片", "是否", "可以", "应当", "属于",   "什么", "行为",
    "多少", "天内", "扣分",     "平台",   "交易", "订单", "发货", "退货", "保证金", "虚假", "标题",
    "品牌", "商标", "知识产权", "消费者", "售后", "赔付", "关闭", "屏蔽", "下架"};

// A common GB2312 level-one character, as GBK bytes.
inline std::string CommonCharacter(std::mt19937& random) {
    std::uniform_int_distribution<int> row(0xB0, 0xD7);
    std::uniform_int_distribution<int> cell(0xA1, 0xFE);
    int r = row(random);
    int c = cell(random);
    if (r == 0xD7 && c > 0xF9) {
        c = 0xF9;
    }
    return {static_cast<char>(r), static_cast<char>(c)};
}

inline std::string MakeQuestion(std::mt19937& random) {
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
inline std::string Perturb(const std::string& question, std::mt19937& random) {
    std::string changed = question.substr(0, question.size() - 2);  // drop "？"
    std::uniform_int_distribution<std::size_t> at(0, changed.size() / 2 - 1);
    const std::size_t position = at(random) * 2;
    changed.replace(position, 2, CommonCharacter(random));
    const std::size_t comma = (changed.size() / 4) * 2;
    changed.insert(comma, text::Utf8ToGbk("，"));
    return changed + "?";
}

}  // namespace quorvane::bench
