#pragma once

#include <array>
#include <boost/unordered/unordered_flat_map.hpp>
#include <boost/unordered/unordered_flat_set.hpp>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BankStore.h"
#include "NearMatch.h"

namespace quorvane::services {

// The marker that begins every answer line of a near match (GBK), so the
// user knows to check the question it was found for.
const std::string& NearMatchMarker();

// A question of a request that the bank has no exact answer for.
struct UnansweredQuestion {
    std::string question;  // as asked, GBK
    // The most similar bank question at or above the threshold, and how
    // similar; empty and 0 when none reaches it.
    std::string nearQuestion;
    double similarity = 0;
};

// What answering one request came to.
struct AnsweredRequest {
    std::string reply;                           // the reply text
    std::string firstLine;                       // the request's first line (names the machine)
    std::size_t questions = 0;                   // asked
    std::size_t exact = 0;                       // answered from the same question
    std::size_t near = 0;                        // answered from a near question
    std::vector<UnansweredQuestion> unanswered;  // every question not answered exactly
};

// The question bank in memory, for answering requests without touching the
// database. Read-only once built, so any number of threads may share it.
class AnswerIndex {
  public:
    // `nearThreshold`: the similarity (see NearMatch.h) from which a question
    // the bank lacks is answered from the most similar bank question; none:
    // only exact questions are answered.
    explicit AnswerIndex(const std::vector<BankEntry>& entries,
                         std::optional<double> nearThreshold = std::nullopt);

    // The reply for a request text (both GBK): line 1 the number of
    // questions in the request (every line after its first), line 2 how many
    // of them were answered, exactly or near, then for each answered question
    // in request order the question as asked and one answer, a pair for each
    // of its answers; a near question's answers begin with NearMatchMarker().
    // Every line ends in CR LF.
    AnsweredRequest Answer(std::string_view request) const;
    std::string Reply(std::string_view request) const { return Answer(request).reply; }

    std::size_t QuestionCount() const { return byText_.size(); }
    // Question/answer pairs: a question with two answers counts twice.
    std::size_t EntryCount() const { return entryCount_; }

  private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    // One bank question: where its exact reply piece lies in the arena. The
    // piece is, for each of its answers, the question, CR LF, the answer,
    // CR LF: what a request that asks it appends, so an exact answer reads
    // one run of memory (the table slot is small and holds no text).
    struct Question {
        const char* piece;
        std::uint32_t questionSize;
        std::uint32_t pieceSize;
        std::string_view Text() const { return {piece, questionSize}; }
        std::string_view Piece() const { return {piece, pieceSize}; }
    };
    struct QuestionHash : Hash {
        using Hash::operator();
        std::size_t operator()(const Question& question) const {
            return Hash::operator()(question.Text());
        }
    };
    struct SameText {
        using is_transparent = void;
        static std::string_view TextOf(std::string_view text) { return text; }
        static std::string_view TextOf(const Question& question) { return question.Text(); }
        template <typename A, typename B>
        bool operator()(const A& a, const B& b) const {
            return TextOf(a) == TextOf(b);
        }
    };
    using Table = boost::unordered_flat_set<Question, QuestionHash, SameText>;

    // The answers of the question in bank order `place` (see inOrder_).
    std::vector<std::string_view> AnswersOf(std::size_t place) const;

    std::string arena_;  // every piece; never grows once the table points into it
    Table byText_;
    // The questions in the order the bank first holds them, for the near
    // matches, which name a question by its place; answerSizes_ from
    // firstAnswer_[place] to firstAnswer_[place + 1] are its answers' sizes.
    std::vector<Question> inOrder_;
    std::vector<std::uint32_t> firstAnswer_;
    std::vector<std::uint32_t> answerSizes_;
    std::size_t entryCount_ = 0;
    // The near match of a question depends only on the question and this
    // bank, and an exam's unknown questions come again from every user who
    // sits it: found ones are kept, in shards so that request threads
    // seldom wait on each other, each emptied when full.
    std::optional<NearMatch> FindNear(std::string_view asked) const;
    struct NearCacheShard {
        std::mutex lock;
        boost::unordered_flat_map<std::string, std::optional<NearMatch>, Hash, std::equal_to<>>
            found;
    };
    static constexpr std::size_t kNearCacheShards = 16;
    static constexpr std::size_t kNearCacheShardEntries = 4096;

    std::optional<double> nearThreshold_;
    std::optional<NearMatchFinder> nearMatches_;
    mutable std::array<NearCacheShard, kNearCacheShards> nearCache_;
};

}  // namespace quorvane::services
