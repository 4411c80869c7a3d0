#include "UsageLog.h"

#include <ctime>
#include <iostream>

namespace quorvane::services {

Expected<std::unique_ptr<UsageLog>> UsageLog::Open(const std::string& path,
                                                   std::chrono::milliseconds interval,
                                                   Clock clock) {
    Expected<QuestionBank> bank = QuestionBank::Open(path, false);
    if (!bank) {
        return Failure(bank.error());
    }
    return std::unique_ptr<UsageLog>(new UsageLog(std::move(*bank), interval, std::move(clock)));
}

UsageLog::UsageLog(QuestionBank bank, std::chrono::milliseconds interval, Clock clock)
    : bank_(std::move(bank)), clock_(std::move(clock)) {
    writer_.emplace(interval, [this](bool) { Write(); });
}

UsageLog::~UsageLog() {
    writer_.reset();  // its last write, if one was under way, is done
    Write();
}

std::string UsageLog::DayOf(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    return day;
}

void UsageLog::Record(const AnsweredRequest& answered) {
    const auto now = clock_();
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string day = DayOf(now);
    const std::lock_guard<std::mutex> guard(lock_);
    DailyUsage& usage = pending_.days[day];
    ++usage.requests;
    usage.questions += static_cast<std::int64_t>(answered.questions);
    usage.exact += static_cast<std::int64_t>(answered.exact);
    usage.near += static_cast<std::int64_t>(answered.near);
    usage.misses += static_cast<std::int64_t>(answered.questions - answered.exact - answered.near);
    machines_[day].Add(answered.firstLine);
    for (const UnansweredQuestion& question : answered.unanswered) {
        auto [place, added] = pending_.misses.try_emplace(question.question);
        MissRecord& record = place->second;
        if (added) {
            record.question = question.question;
            record.firstSeen = seconds;
        }
        ++record.count;
        record.lastSeen = seconds;
        record.nearQuestion = question.nearQuestion;
        record.similarity = question.similarity;
    }
}

void UsageLog::Flush() {
    Write();
}

void UsageLog::Write() {
    const std::lock_guard<std::mutex> writing(writeLock_);
    UsageBatch batch;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        for (auto& [day, machines] : machines_) {
            pending_.days[day].machineSketch = machines.Bytes();
        }
        machines_.clear();
        batch = std::move(pending_);
        pending_ = {};
    }
    if (batch.misses.empty() && batch.days.empty()) {
        return;
    }
    if (Expected<void> written = bank_.Record(batch); !written) {
        std::cerr << "answer-service: cannot record usage: " << written.error() << std::endl;
    }
}

}  // namespace quorvane::services
