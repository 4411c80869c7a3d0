#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::services {

// How alike two questions are, as the service judges near matches.
//
// Both texts are first folded: decoded from GBK; full-width forms (U+FF01 to
// U+FF5E) and the ideographic space become their ASCII counterparts; ASCII
// letters become lower case; then every space and every punctuation mark
// (ASCII and full-width punctuation, CJK symbols and punctuation U+3000 to
// U+303F, general punctuation U+2000 to U+206F, and the Unicode punctuation
// categories) is removed. The similarity of the folded texts a and b is
//   1 - EditDistance(a, b) / max(|a|, |b|)
// with the edit distance counting insertions, deletions and substitutions of
// one code point each; two texts that fold to nothing are alike (1).
std::u32string FoldQuestion(std::string_view gbk);
double Similarity(std::u32string_view a, std::u32string_view b);

// A bank question that is near an asked one.
struct NearMatch {
    std::size_t question;  // index in the list the finder was built from
    double similarity;
};

// Finds, for a question, the most similar of a fixed list of questions,
// through an index of the folded questions' character pairs (bigrams), so a
// lookup looks at few candidates instead of the whole list. Any number of
// threads may share it while nobody changes it.
class NearMatchFinder {
  public:
    explicit NearMatchFinder(const std::vector<std::string>& gbkQuestions);

    // The question with the highest similarity at or above `threshold`
    // (0 < threshold <= 1), the first of the list among equals; nothing when
    // none reaches it. At thresholds of about 0.75 and above the bigram
    // index prunes; below, every question of similar length is compared.
    std::optional<NearMatch> Find(std::string_view gbkQuestion, double threshold) const;

    // Changes for a finder kept up to date by one thread, with no lookup
    // under way: a question added at the end of the list (its index is
    // returned), and one no lookup finds again (its index is not reused).
    std::size_t Add(std::string_view gbkQuestion);
    void Forget(std::size_t question);

  private:
    std::vector<std::u32string> folded_;
    std::vector<bool> forgotten_;  // empty until the first Forget
    std::size_t longest_ = 0;      // of the folded questions
    // Bigram -> the questions whose folded text holds it, each once, ascending.
    boost::unordered_flat_map<std::uint64_t, std::vector<std::uint32_t>> postings_;
};

}  // namespace quorvane::services
