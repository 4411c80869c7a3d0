#include "NearMatch.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

#include "text/GbkCodec.h"

namespace quorvane::services {
namespace {

bool IsRemoved(char32_t c) {
    const auto point = static_cast<UChar32>(c);
    return u_isUWhiteSpace(point) || u_ispunct(point) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0x2000 && c <= 0x206F) || (c < 0x80 && std::ispunct(static_cast<int>(c)));
}

char32_t FoldWidthAndCase(char32_t c) {
    if (c >= 0xFF01 && c <= 0xFF5E) {
        c -= 0xFF01 - 0x21;  // full-width form -> ASCII
    } else if (c == 0x3000) {
        c = U' ';
    }
    if (c >= U'A' && c <= U'Z') {
        c += U'a' - U'A';
    }
    return c;
}

std::uint64_t Bigram(char32_t first, char32_t second) {
    return (static_cast<std::uint64_t>(first) << 32) | second;
}

std::vector<std::uint64_t> DistinctBigrams(std::u32string_view text) {
    std::vector<std::uint64_t> bigrams;
    for (std::size_t i = 1; i < text.size(); ++i) {
        bigrams.push_back(Bigram(text[i - 1], text[i]));
    }
    std::sort(bigrams.begin(), bigrams.end());
    bigrams.erase(std::unique(bigrams.begin(), bigrams.end()), bigrams.end());
    return bigrams;
}

// The edit distance when it is at most `limit`, else limit + 1. Only the band
// of cells within `limit` of the diagonal can stay under it.
std::size_t BoundedEditDistance(std::u32string_view a, std::u32string_view b, std::size_t limit) {
    if (a.size() > b.size()) {
        std::swap(a, b);
    }
    if (b.size() - a.size() > limit) {
        return limit + 1;
    }
    const std::size_t over = limit + 1;
    std::vector<std::size_t> previous(a.size() + 1);
    std::vector<std::size_t> current(a.size() + 1);
    for (std::size_t i = 0; i <= a.size(); ++i) {
        previous[i] = std::min(i, over);
    }
    for (std::size_t j = 1; j <= b.size(); ++j) {
        const std::size_t from = j > limit ? j - limit : 1;
        const std::size_t to = std::min(a.size(), j + limit);
        current[0] = std::min(j, over);
        if (from > 1) {
            current[from - 1] = over;
        }
        std::size_t rowBest = current[0];
        for (std::size_t i = from; i <= to; ++i) {
            const std::size_t substitution = previous[i - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            const std::size_t deletion = previous[i] + 1;
            const std::size_t insertion = current[i - 1] + 1;
            current[i] = std::min({substitution, deletion, insertion, over});
            rowBest = std::min(rowBest, current[i]);
        }
        if (to < a.size()) {
            current[to + 1] = over;
        }
        if (rowBest > limit) {
            return over;
        }
        std::swap(previous, current);
    }
    return std::min(previous[a.size()], over);
}

double SimilarityOf(std::size_t distance, std::size_t longer) {
    return longer == 0 ? 1.0 : 1.0 - static_cast<double>(distance) / static_cast<double>(longer);
}

}  // namespace

std::u32string FoldQuestion(std::string_view gbk) {
    const std::u16string utf16 = text::GbkToUtf16(gbk);
    std::u32string folded;
    folded.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
            ++i;
        }
        c = FoldWidthAndCase(c);
        if (!IsRemoved(c)) {
            folded.push_back(c);
        }
    }
    return folded;
}

double Similarity(std::u32string_view a, std::u32string_view b) {
    const std::size_t longer = std::max(a.size(), b.size());
    return SimilarityOf(BoundedEditDistance(a, b, longer), longer);
}

NearMatchFinder::NearMatchFinder(const std::vector<std::string>& gbkQuestions) {
    folded_.reserve(gbkQuestions.size());
    for (const std::string& question : gbkQuestions) {
        Add(question);
    }
}

std::size_t NearMatchFinder::Add(std::string_view gbkQuestion) {
    const auto index = static_cast<std::uint32_t>(folded_.size());
    folded_.push_back(FoldQuestion(gbkQuestion));
    longest_ = std::max(longest_, folded_.back().size());
    for (const std::uint64_t bigram : DistinctBigrams(folded_.back())) {
        postings_[bigram].push_back(index);  // indexes grow, so postings stay ascending
    }
    if (!forgotten_.empty()) {
        forgotten_.push_back(false);
    }
    return index;
}

// The question's postings stay, to keep Forget cheap; the lookup passes it by.
void NearMatchFinder::Forget(std::size_t question) {
    if (forgotten_.empty()) {
        forgotten_.assign(folded_.size(), false);
    }
    forgotten_.at(question) = true;
}

std::optional<NearMatch> NearMatchFinder::Find(std::string_view gbkQuestion,
                                               double threshold) const {
    const std::u32string asked = FoldQuestion(gbkQuestion);
    // similarity >= t means d <= (1 - t) max(|a|, |b|), and |b| <= |a| + d,
    // so d <= (1 - t) |a| / t: the most edits a match can be away.
    // No distance exceeds the longer text's length, so a tiny threshold,
    // whose bound would not fit a size_t, is capped there.
    const std::size_t reach = std::max(asked.size(), longest_);
    const double bound =
        std::floor((1.0 - threshold) * static_cast<double>(asked.size()) / threshold + 1e-9);
    const std::size_t limit =
        bound >= static_cast<double>(reach) ? reach : static_cast<std::size_t>(bound);
    // Each edit removes at most two of the asked question's bigrams, so a
    // match shares at least `needed` of them, and hence at least one of its
    // `distinct - needed + 1` rarest ones: only their postings are read.
    const std::vector<std::uint64_t> bigrams = DistinctBigrams(asked);
    const auto needed =
        static_cast<std::ptrdiff_t>(bigrams.size()) - 2 * static_cast<std::ptrdiff_t>(limit);
    std::vector<std::uint32_t> candidates;
    if (needed > 0) {
        std::vector<const std::vector<std::uint32_t>*> lists;
        for (const std::uint64_t bigram : bigrams) {
            const auto found = postings_.find(bigram);
            if (found != postings_.end()) {
                lists.push_back(&found->second);
            }
        }
        if (lists.size() < static_cast<std::size_t>(needed)) {
            return std::nullopt;  // too few of its bigrams are in the bank at all
        }
        const std::size_t read = lists.size() - static_cast<std::size_t>(needed) + 1;
        std::partial_sort(lists.begin(), lists.begin() + static_cast<std::ptrdiff_t>(read),
                          lists.end(),
                          [](const auto* x, const auto* y) { return x->size() < y->size(); });
        // Each question once, and only those of a length within reach: a
        // mark per question, reused by the thread's later lookups.
        thread_local std::vector<std::uint32_t> marks;
        thread_local std::uint32_t lookup = 0;
        if (marks.size() != folded_.size() || ++lookup == 0) {
            marks.assign(folded_.size(), 0);
            lookup = 1;
        }
        for (std::size_t i = 0; i < read; ++i) {
            for (const std::uint32_t candidate : *lists[i]) {
                const std::size_t length = folded_[candidate].size();
                const std::size_t apart =
                    length > asked.size() ? length - asked.size() : asked.size() - length;
                if (marks[candidate] != lookup && apart <= limit) {
                    marks[candidate] = lookup;
                    candidates.push_back(candidate);
                }
            }
        }
        // In list order, so that among equally similar questions the first wins.
        std::sort(candidates.begin(), candidates.end());
    } else {
        candidates.resize(folded_.size());
        for (std::uint32_t i = 0; i < candidates.size(); ++i) {
            candidates[i] = i;
        }
    }

    std::optional<NearMatch> best;
    for (const std::uint32_t candidate : candidates) {
        if (!forgotten_.empty() && forgotten_[candidate]) {
            continue;
        }
        const std::u32string& text = folded_[candidate];
        const std::size_t longer = std::max(text.size(), asked.size());
        const std::size_t distance = BoundedEditDistance(asked, text, limit);
        if (distance > limit) {
            continue;
        }
        const double similarity = SimilarityOf(distance, longer);
        if (similarity >= threshold && (!best || similarity > best->similarity)) {
            best = NearMatch{candidate, similarity};
        }
    }
    return best;
}

}  // namespace quorvane::services
