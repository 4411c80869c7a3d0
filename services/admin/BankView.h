#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BankStore.h"
#include "NearMatch.h"

namespace quorvane::services::admin {

// A bank entry as the console shows it: UTF-8.
struct ShownEntry {
    std::int64_t id = 0;
    std::string question;
    std::string answer;
};

// One page of a search.
struct SearchPage {
    std::vector<const ShownEntry*> entries;  // owned by the view
    std::size_t total = 0;                   // matches on every page
    // The entry whose question is most like the words, when it is not
    // among the plain matches (shown apart); null when none is near enough.
    const ShownEntry* near = nullptr;
    double similarity = 0;
};

// The bank in memory for the console's searches: every entry in UTF-8, and
// each entry's question and answer folded as near matches fold them (width,
// case, spaces and punctuation), so "a b" finds "A，B". One thread uses it;
// the console keeps it up to date with its own changes rather than build it
// again (a quarter of a second for 100 000 entries).
class BankView {
  public:
    explicit BankView(const std::vector<NumberedEntry>& entries);

    // The view after one change. False, and the view unchanged, when it
    // cannot follow: an added id not above every other, or an id it lacks.
    bool Add(std::int64_t id, const BankEntry& gbkEntry);
    bool Edit(std::int64_t id, const BankEntry& gbkEntry);
    bool Remove(std::int64_t id);

    // Entries whose folded question or answer holds the folded words, by
    // id, from `offset`, at most `limit`; no words: every entry. Also the
    // nearest question at a similarity of 0.75 or more.
    SearchPage Search(std::string_view utf8Words, std::size_t offset, std::size_t limit) const;
    const ShownEntry* Find(std::int64_t id) const;
    std::size_t Size() const { return entries_.size(); }

  private:
    std::size_t Place(std::int64_t id) const;  // in entries_, or Size() when absent
    void Fill(std::size_t place, std::int64_t id, const BankEntry& gbkEntry);

    std::vector<ShownEntry> entries_;              // by id
    std::vector<std::u32string> foldedQuestions_;  // same order
    std::vector<std::u32string> foldedAnswers_;
    std::vector<std::size_t> nearPlaces_;  // same order: the question's index in near_
    NearMatchFinder near_;
    std::vector<std::int64_t> nearIds_;  // by index in near_: the entry's id
};

}  // namespace quorvane::services::admin
