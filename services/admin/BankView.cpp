#include "BankView.h"

#include <algorithm>

#include "text/GbkCodec.h"

namespace quorvane::services::admin {
namespace {

std::vector<std::string> Questions(const std::vector<NumberedEntry>& entries) {
    std::vector<std::string> questions;
    questions.reserve(entries.size());
    for (const NumberedEntry& numbered : entries) {
        questions.push_back(numbered.entry.question);
    }
    return questions;
}

}  // namespace

BankView::BankView(const std::vector<NumberedEntry>& entries) : near_(Questions(entries)) {
    entries_.reserve(entries.size());
    foldedQuestions_.reserve(entries.size());
    foldedAnswers_.reserve(entries.size());
    for (const NumberedEntry& numbered : entries) {
        entries_.push_back({numbered.id, text::GbkToUtf8(numbered.entry.question),
                            text::GbkToUtf8(numbered.entry.answer)});
        foldedQuestions_.push_back(FoldQuestion(numbered.entry.question));
        foldedAnswers_.push_back(FoldQuestion(numbered.entry.answer));
    }
}

SearchPage BankView::Search(std::string_view utf8Words, std::size_t offset,
                            std::size_t limit) const {
    SearchPage page;
    const std::string gbkWords = text::Utf8ToGbk(utf8Words);
    const std::u32string words = FoldQuestion(gbkWords);
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t nearPlace = kNone;
    if (!words.empty()) {
        if (const std::optional<NearMatch> near = near_.Find(gbkWords, 0.75)) {
            nearPlace = near->question;
            page.similarity = near->similarity;
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const bool matches = words.empty() ||
                             foldedQuestions_[i].find(words) != std::u32string::npos ||
                             foldedAnswers_[i].find(words) != std::u32string::npos;
        if (!matches) {
            continue;
        }
        if (nearPlace == i) {
            nearPlace = kNone;  // among the plain matches already
        }
        if (page.total >= offset && page.entries.size() < limit) {
            page.entries.push_back(&entries_[i]);
        }
        ++page.total;
    }
    if (nearPlace != kNone) {
        page.near = &entries_[nearPlace];
    } else {
        page.similarity = 0;
    }
    return page;
}

const ShownEntry* BankView::Find(std::int64_t id) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), id,
        [](const ShownEntry& entry, std::int64_t wanted) { return entry.id < wanted; });
    return found != entries_.end() && found->id == id ? &*found : nullptr;
}

}  // namespace quorvane::services::admin
