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
    byText_.reserve(entries.size());
    std::vector<const std::string*> firstSeen;
    for (const BankEntry& entry : entries) {
        const auto [place, added] = byText_.try_emplace(entry.question);
        if (added) {
            firstSeen.push_back(&entry.question);
        }
        place->second.push_back(entry.answer);
    }
    inOrder_.reserve(firstSeen.size());
    for (const std::string* question : firstSeen) {
        inOrder_.push_back(&*byText_.find(*question));
    }
    if (nearThreshold_) {
        std::vector<std::string> texts;
        texts.reserve(inOrder_.size());
        for (const Table::value_type* question : inOrder_) {
            texts.push_back(question->first);
        }
        nearMatches_.emplace(texts);
    }
}

std::optional<NearMatch> AnswerIndex::FindNear(std::string_view asked) const {
    const std::size_t hash = Hash{}(asked);
    NearCacheShard& shard = nearCache_[hash % kNearCacheShards];
    {
        const std::lock_guard<std::mutex> guard(shard.lock);
        if (const auto known = shard.found.find(asked); known != shard.found.end()) {
            return known->second;
        }
    }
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
            for (const std::string& answer : known->second) {
                body.append(asked).append("\r\n").append(answer).append("\r\n");
            }
            continue;
        }
        UnansweredQuestion unanswered{std::string(asked), {}, 0};
        if (nearMatches_) {
            if (const std::optional<NearMatch> near = FindNear(asked)) {
                const auto& [text, answers] = *inOrder_[near->question];
                ++answered.near;
                // The asked text is the question line: the program shows the
                // answers only under the question it sent.
                for (const std::string& answer : answers) {
                    body.append(asked)
                        .append("\r\n")
                        .append(NearMatchMarker())
                        .append(answer)
                        .append("\r\n");
                }
                unanswered.nearQuestion = text;
                unanswered.similarity = near->similarity;
            }
        }
        answered.unanswered.push_back(std::move(unanswered));
    }
    answered.reply = text::DecimalText(static_cast<std::int64_t>(answered.questions)) + "\r\n" +
                     text::DecimalText(static_cast<std::int64_t>(answered.exact + answered.near)) +
                     "\r\n";
    answered.reply += body;
    return answered;
}

}  // namespace quorvane::services
