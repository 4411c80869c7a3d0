/*
 * Holds the bank as parallel lists in ascending id order, so an id is found by binary search and
 * words by a scan of folded text. Fill writes the shown and folded texts of one place. nearPlaces_
 * leads from a place to the question's index in near_, and nearIds_ leads from that index back to
 * an id. Indexes in near_ are never reused here: an edit forgets one and takes a new one, so
 * nearIds_ only grows. The constructor needs its entries sorted by id already.
 */
#include "BankView.h"

#include <algorithm>

#include "text/GbkCodec.h"

namespace quorvane::services::admin {
namespace {

// Keeps the order and the GBK bytes, so that question i in near_ is entry i when the view is
// built.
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
    entries_.resize(entries.size());
    foldedQuestions_.resize(entries.size());
    foldedAnswers_.resize(entries.size());
    nearPlaces_.resize(entries.size());
    nearIds_.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Fill(i, entries[i].id, entries[i].entry);
        nearPlaces_[i] = i;
        nearIds_.push_back(entries[i].id);
    }
}

void BankView::Fill(std::size_t place, std::int64_t id, const BankEntry& gbkEntry) {
    entries_[place] = {id, text::GbkToUtf8(gbkEntry.question), text::GbkToUtf8(gbkEntry.answer)};
    foldedQuestions_[place] = FoldQuestion(gbkEntry.question);
    foldedAnswers_[place] = FoldQuestion(gbkEntry.answer);
}

// With ids 2, 5 and 9, asking for 5 gives place 1; asking for 6 stops at 9, which is not equal,
// and gives 3, the size, for absent.
std::size_t BankView::Place(std::int64_t id) const {
    const auto found = std::lower_bound(
        entries_.begin(), entries_.end(), id,
        [](const ShownEntry& entry, std::int64_t wanted) { return entry.id < wanted; });
    return found != entries_.end() && found->id == id
               ? static_cast<std::size_t>(found - entries_.begin())
               : entries_.size();
}

bool BankView::Add(std::int64_t id, const BankEntry& gbkEntry) {
    // New entries go to the end of the lists, so an id that is not the highest would break the
    // order Place depends on.
    if (!entries_.empty() && id <= entries_.back().id) {
        return false;
    }
    const std::size_t place = entries_.size();
    entries_.emplace_back();
    foldedQuestions_.emplace_back();
    foldedAnswers_.emplace_back();
    Fill(place, id, gbkEntry);
    nearPlaces_.push_back(near_.Add(gbkEntry.question));
    // Must follow each near_.Add at once: the new index is expected to be the position of this id
    // in nearIds_.
    nearIds_.push_back(id);
    return true;
}

bool BankView::Edit(std::int64_t id, const BankEntry& gbkEntry) {
    const std::size_t place = Place(id);
    if (place == entries_.size()) {
        return false;
    }
    Fill(place, id, gbkEntry);
    near_.Forget(nearPlaces_[place]);
    nearPlaces_[place] = near_.Add(gbkEntry.question);
    nearIds_.push_back(id);
    return true;
}

bool BankView::Remove(std::int64_t id) {
    const std::size_t place = Place(id);
    if (place == entries_.size()) {
        return false;
    }
    // The index is read before the lists are cut. nearIds_ is left alone because it goes by index
    // in near_, and erasing from it would shift every later id.
    near_.Forget(nearPlaces_[place]);
    const auto at = [place](auto& list) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(place));
    };
    at(entries_);
    at(foldedQuestions_);
    at(foldedAnswers_);
    at(nearPlaces_);
    return true;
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
            // Goes by way of the id, since after a removal an index in near_ no longer equals a
            // place in entries_.
            if (const std::size_t place = Place(nearIds_[near->question]);
                place != entries_.size()) {
                nearPlace = place;
                page.similarity = near->similarity;
            }
        }
    }
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const bool matches = words.empty() ||
                             foldedQuestions_[i].find(words) != std::u32string::npos ||
                             foldedAnswers_[i].find(words) != std::u32string::npos;
        if (!matches) {
            continue;
        }
        // This runs for every match, not only those on the asked page, so an entry listed on page
        // 3 is not also shown apart on page 1.
        if (nearPlace == i) {
            nearPlace = kNone;  // among the plain matches already
        }
        // `total` is the number of matches before this one. With offset 50, limit 50 and 120
        // matches, those numbered 50 to 99 are kept and the total still reaches 120.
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
    const std::size_t place = Place(id);
    return place == entries_.size() ? nullptr : &entries_[place];
}

}  // namespace quorvane::services::admin
