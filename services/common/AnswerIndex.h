#pragma once

#include <boost/unordered/unordered_flat_map.hpp>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "QuestionBank.h"

namespace quorvane::services {

// The question bank in memory, for answering requests without touching the
// database. Read-only once built, so any number of threads may share it.
class AnswerIndex {
  public:
    explicit AnswerIndex(const std::vector<BankEntry>& entries);

    // The reply text for a request text (both GBK): line 1 the number of
    // questions in the request (every line after its first), line 2 how many
    // of them the bank knows, then for each known question in request order
    // the question and one answer, a pair for each of its answers. Every
    // line ends in CR LF.
    std::string Reply(std::string_view request) const;

    std::size_t QuestionCount() const { return answers_.size(); }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    // Open addressing keeps a lookup to few cache misses in a large bank.
    boost::unordered_flat_map<std::string, std::vector<std::string>, Hash, std::equal_to<>>
        answers_;
};

}  // namespace quorvane::services
