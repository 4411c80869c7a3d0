/*
 * Lays the whole bank out as ready-made reply text in one buffer and answers requests from it. The
 * constructor groups the entries by question, writes each group as one piece and then points the
 * lookup tables into the buffer. Answer looks each asked line up exactly and falls back on
 * FindNear, which caches what the similarity search found. After construction only that cache
 * changes, under the locks of its shards.
 */
#include "AnswerIndex.h"

#include "text/GbkCodec.h"
#include "text/GbkText.h"

namespace quorvane::services {

const std::string& NearMatchMarker() {
    static const std::string marker = text::Utf8ToGbk("【相似题】");
    return marker;
}

AnswerIndex::AnswerIndex(const std::vector<BankEntry>& entries, std::optional<double> nearThreshold)
    : entryCount_(entries.size()), nearThreshold_(nearThreshold) {
    // Each question's answers, the questions in the order first seen.
    std::vector<std::vector<const BankEntry*>> grouped;
    {
        // The keys are views of the questions in `entries`, so no text is copied, and the block
        // frees the table before the arena is built.
        boost::unordered_flat_map<std::string_view, std::size_t, Hash> placeOf;
        placeOf.reserve(entries.size());
        for (const BankEntry& entry : entries) {
            // A new question gets the place that the emplace_back below is about to fill; a
            // repeated one gets the place of its first sight.
            const auto [place, added] = placeOf.try_emplace(entry.question, grouped.size());
            if (added) {
                grouped.emplace_back();
            }
            grouped[place->second].push_back(&entry);
        }
    }
    std::size_t arenaSize = 0;
    for (const auto& answers : grouped) {
        for (const BankEntry* entry : answers) {
            // The 4 is two CR LF pairs. A question of 10 bytes with answers of 3 and 5 bytes takes
            // 17 + 19 = 36 bytes.
            arenaSize += entry->question.size() + entry->answer.size() + 4;
        }
    }
    // The full size is reserved first because inOrder_ keeps raw pointers into the arena: a
    // reallocation while appending would leave the earlier ones dangling.
    arena_.reserve(arenaSize);
    inOrder_.reserve(grouped.size());
    firstAnswer_.reserve(grouped.size() + 1);
    answerSizes_.reserve(entries.size());
    for (const auto& answers : grouped) {
        const std::size_t start = arena_.size();
        firstAnswer_.push_back(static_cast<std::uint32_t>(answerSizes_.size()));
        for (const BankEntry* entry : answers) {
            arena_.append(entry->question).append("\r\n").append(entry->answer).append("\r\n");
            answerSizes_.push_back(static_cast<std::uint32_t>(entry->answer.size()));
        }
        inOrder_.push_back({arena_.data() + start,
                            static_cast<std::uint32_t>(answers.front()->question.size()),
                            static_cast<std::uint32_t>(arena_.size() - start)});
    }
    // An end mark, so that the last question has an upper bound too: questions with 2 and 1
    // answers give 0, 2, 3.
    firstAnswer_.push_back(static_cast<std::uint32_t>(answerSizes_.size()));
    byText_.reserve(inOrder_.size());
    byText_.insert(inOrder_.begin(), inOrder_.end());
    if (nearThreshold_) {
        std::vector<std::string> texts;
        texts.reserve(inOrder_.size());
        for (const Question& question : inOrder_) {
            // Same order as inOrder_, because a near match names its question by place and is
            // looked up there.
            texts.emplace_back(question.Text());
        }
        nearMatches_.emplace(texts);
    }
}

std::vector<std::string_view> AnswerIndex::AnswersOf(std::size_t place) const {
    const Question& question = inOrder_[place];
    std::vector<std::string_view> answers;
    std::size_t offset = 0;
    for (std::uint32_t n = firstAnswer_[place]; n < firstAnswer_[place + 1]; ++n) {
        // Skips the question that is repeated before each answer. With a question of 10 bytes and
        // answers of 3 and 5, the answers start at 12 and 29, and the offset ends at 36, the size
        // of the piece.
        offset += question.questionSize + 2;
        answers.emplace_back(question.piece + offset, answerSizes_[n]);
        offset += answerSizes_[n] + 2;
    }
    return answers;
}

// Needs nearMatches_ to be set, which Answer checks before calling. A search that finds nothing is
// cached as well, so a hopeless question is searched for once while it stays in the cache.
std::optional<NearMatch> AnswerIndex::FindNear(std::string_view asked) const {
    const std::size_t hash = Hash{}(asked);
    NearCacheShard& shard = nearCache_[hash % kNearCacheShards];
    {
        const std::lock_guard<std::mutex> guard(shard.lock);
        if (const auto known = shard.found.find(asked); known != shard.found.end()) {
            return known->second;
        }
    }
    // Searched without the lock, so that others can use the shard meanwhile. Two threads may
    // search for the same text; the later emplace then changes nothing.
    const std::optional<NearMatch> near = nearMatches_->Find(asked, *nearThreshold_);
    const std::lock_guard<std::mutex> guard(shard.lock);
    if (shard.found.size() >= kNearCacheShardEntries) {
        shard.found.clear();
    }
    shard.found.emplace(asked, near);
    return near;
}

AnsweredRequest AnswerIndex::Answer(std::string_view request) const {
    const std::vector<std::string_view> lines = text::SplitLineViews(request);
    AnsweredRequest answered;
    answered.questions = lines.empty() ? 0 : lines.size() - 1;
    if (!lines.empty()) {
        answered.firstLine = std::string(lines[0]);
    }
    std::string body;
    body.reserve(request.size() * 2);
    for (std::size_t line = 1; line < lines.size(); ++line) {
        const std::string_view asked = lines[line];
        if (const auto known = byText_.find(asked); known != byText_.end()) {
            ++answered.exact;
            body.append(known->Piece());
            continue;
        }
        UnansweredQuestion unanswered{std::string(asked), {}, 0};
        if (nearMatches_) {
            if (const std::optional<NearMatch> near = FindNear(asked)) {
                // Counts the question once, however many answers are appended for it.
                ++answered.near;
                // The asked text is the question line: the program shows the
                // answers only under the question it sent.
                for (const std::string_view answer : AnswersOf(near->question)) {
                    body.append(asked)
                        .append("\r\n")
                        .append(NearMatchMarker())
                        .append(answer)
                        .append("\r\n");
                }
                unanswered.nearQuestion = inOrder_[near->question].Text();
                unanswered.similarity = near->similarity;
            }
        }
        answered.unanswered.push_back(std::move(unanswered));
    }
    // Built after the loop because the second line needs the final counts: 3 questions with 1
    // exact and 1 near begin the reply with 3 and 2.
    answered.reply = text::DecimalText(static_cast<std::int64_t>(answered.questions)) + "\r\n" +
                     text::DecimalText(static_cast<std::int64_t>(answered.exact + answered.near)) +
                     "\r\n";
    answered.reply += body;
    return answered;
}

}  // namespace quorvane::services
