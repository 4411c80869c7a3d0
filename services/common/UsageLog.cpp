/*
 * Gathers usage counts in memory and writes them to the bank in batches, so that answering a
 * request does not wait for storage. Record() adds to pending_ and machines_; Write() takes both
 * as one batch, stores it, and on failure gives it back through KeepUnwritten(), to be merged with
 * what came since. The periodic thread, Flush() and Close() all go through Write(). Three locks
 * divide the state: writeLock_ is held for a whole write, and lock_ or statusLock_ is taken
 * briefly inside it, never the other way round.
 */
#include "UsageLog.h"

#include <algorithm>
#include <ctime>
#include <iostream>

namespace quorvane::services {
namespace {

// Fills in the report before the options are stored, since options_ is const afterwards.
UsageLogOptions WithDefaults(UsageLogOptions options) {
    if (!options.report) {
        options.report = [](const std::string& line) {
            std::cerr << "answer-service: " << line << std::endl;
        };
    }
    return options;
}

// Leaves machineSketch out: sketches cannot be added up like counts, so KeepUnwritten() merges
// them itself.
void AddCounts(DailyUsage& into, const DailyUsage& from) {
    into.requests += from.requests;
    into.questions += from.questions;
    into.exact += from.exact;
    into.near += from.near;
    into.misses += from.misses;
}

}  // namespace

Expected<std::unique_ptr<UsageLog>> UsageLog::Open(const std::string& path,
                                                   UsageLogOptions options) {
    Expected<std::unique_ptr<BankStore>> bank = OpenBankStore(path, BankAccess::ReadWrite);
    if (!bank) {
        return Failure(bank.error());
    }
    if (!(*bank)->Writable()) {
        return Failure((*bank)->Location() + " cannot be written");
    }
    // The constructor is private, which rules out std::make_unique.
    return std::unique_ptr<UsageLog>(new UsageLog(path, std::move(*bank), std::move(options)));
}

UsageLog::UsageLog(std::string address, std::unique_ptr<BankStore> bank, UsageLogOptions options)
    : options_(WithDefaults(std::move(options))),
      address_(std::move(address)),
      bank_(std::move(bank)) {
    // Started in the body, when the other members exist, because its thread calls Write(). The
    // result can be dropped here: Write() reports a failure itself.
    writer_.emplace(options_.interval, [this](bool) { static_cast<void>(Write(true)); });
}

UsageLog::~UsageLog() {
    static_cast<void>(Close());
}

std::string UsageLog::DayOf(std::chrono::system_clock::time_point time) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    // gmtime_r fills a local struct, where gmtime would share one between threads; Record() may
    // run on several at once.
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char day[16];
    std::strftime(day, sizeof day, "%Y-%m-%d", &utc);
    return day;
}

// Day and seconds come from one reading of the clock, taken before the lock, so they agree even
// around midnight.
void UsageLog::Record(const AnsweredRequest& answered) {
    const auto now = options_.clock();
    const std::int64_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();
    const std::string day = DayOf(now);
    const std::lock_guard<std::mutex> guard(lock_);
    DailyUsage& usage = pending_.days[day];
    ++usage.requests;
    usage.questions += static_cast<std::int64_t>(answered.questions);
    usage.exact += static_cast<std::int64_t>(answered.exact);
    usage.near += static_cast<std::int64_t>(answered.near);
    // What is neither exact nor near is a miss: 10 questions with 6 exact and 3 near add 1.
    usage.misses += static_cast<std::int64_t>(answered.questions - answered.exact - answered.near);
    machines_[day].Add(answered.firstLine);
    for (const UnansweredQuestion& question : answered.unanswered) {
        auto place = pending_.misses.find(question.question);
        if (place == pending_.misses.end()) {
            // The bound stops new questions only; one already held goes on being counted. The
            // day's totals above include the dropped asks either way.
            if (pending_.misses.size() >= options_.maxHeldQuestions) {
                ++dropped_;
                ++droppedTotal_;
                continue;
            }
            place = pending_.misses.try_emplace(question.question).first;
            place->second.question = question.question;
            place->second.firstSeen = seconds;
        }
        MissRecord& record = place->second;
        ++record.count;
        record.lastSeen = seconds;
        // The latest ask replaces the near match, while firstSeen stays as it was set.
        record.nearQuestion = question.nearQuestion;
        record.similarity = question.similarity;
    }
}

std::int64_t UsageLog::Dropped() const {
    const std::lock_guard<std::mutex> guard(lock_);
    return dropped_;
}

Expected<void> UsageLog::Flush() {
    return Write(false);
}

Expected<void> UsageLog::Close() {
    // Must come before writeLock_ is taken: the writer may be inside Write(), which needs that
    // lock to finish.
    writer_.reset();  // its last write, if one was under way, is done
    {
        const std::lock_guard<std::mutex> writing(writeLock_);
        // A second call, such as the destructor's after an explicit Close(), succeeds without
        // writing. The lock is released before Write() below, which takes it again and would
        // otherwise deadlock.
        if (closed_) {
            return {};
        }
        closed_ = true;
    }
    Expected<void> written = Write(false);
    if (!written) {
        return Failure("the last usage records could not be written (" + std::to_string(Dropped()) +
                       " more ask(s) dropped for want of memory): " + written.error());
    }
    return {};
}

Expected<void> UsageLog::Write(bool due) {
    const std::lock_guard<std::mutex> writing(writeLock_);
    // Holds back only the periodic attempts; Flush() and Close() pass false and try at once.
    if (due && failing_ && std::chrono::steady_clock::now() < retryAt_) {
        return Failure("waiting to try again");
    }
    UsageBatch batch;
    {
        // Held just long enough to take the batch, so Record() is not blocked while the bank is
        // being written.
        const std::lock_guard<std::mutex> guard(lock_);
        // The sketches travel as bytes inside their day's record; machines_ is then emptied to
        // start afresh together with pending_.
        for (auto& [day, machines] : machines_) {
            pending_.days[day].machineSketch = machines.Bytes();
        }
        machines_.clear();
        batch = std::move(pending_);
        pending_ = {};
    }
    if (batch.misses.empty() && batch.days.empty()) {
        return {};
    }
    // A bank moved over the one opened leaves this connection on a file that
    // is gone and refuses every write.
    if (bank_->Replaced()) {
        // If opening fails, the old connection stays in place and the write below is still
        // attempted.
        if (Expected<std::unique_ptr<BankStore>> reopened =
                OpenBankStore(address_, BankAccess::ReadWrite)) {
            bank_ = std::move(*reopened);
        }
    }
    Expected<void> written = bank_->Record(batch);
    if (!written) {
        KeepUnwritten(std::move(batch));
        if (!failing_) {
            options_.report("cannot record usage: " + written.error() +
                            "; the counts are kept in memory and written when the bank can be");
            retryPause_ = options_.interval;
        } else {
            // With an interval of 1 s and a longest pause of 60 s, failures in a row wait 1, 2, 4,
            // 8, 16, 32 and then 60 s, as twice 32 is over the limit.
            retryPause_ = std::min(2 * retryPause_, options_.longestRetry);
        }
        failing_ = true;
        retryAt_ = std::chrono::steady_clock::now() + retryPause_;
        // A lock apart from writeLock_, so Failing() and WriteMetrics() can read the status during
        // a slow write.
        const std::lock_guard<std::mutex> status(statusLock_);
        failure_ = written.error();
        ++failedWrites_;
        return written;
    }
    std::int64_t dropped = 0;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        // Takes the count and leaves 0, so each drop is reported once. droppedTotal_ is left
        // alone, because a Prometheus counter must not go down.
        std::swap(dropped, dropped_);
    }
    {
        const std::lock_guard<std::mutex> status(statusLock_);
        failure_.reset();
        lastGoodWrite_ = std::chrono::system_clock::now();
    }
    std::string line = failing_ ? "usage records written again" : "";
    if (dropped > 0) {
        line += (line.empty() ? "" : "; ") + std::to_string(dropped) +
                " ask(s) of unanswered questions beyond the " +
                std::to_string(options_.maxHeldQuestions) +
                " held between writes were not recorded";
    }
    // Cleared only now, because the line above depends on whether the writes were failing until
    // this one.
    failing_ = false;
    if (!line.empty()) {
        options_.report(line);
    }
    return {};
}

// Copies the values under statusLock_ and then lock_, one after the other, and builds the page
// with neither held.
void UsageLog::WriteMetrics(MetricsText& page) const {
    std::uint64_t failed = 0;
    double lastGood = 0;
    {
        const std::lock_guard<std::mutex> status(statusLock_);
        failed = failedWrites_;
        if (lastGoodWrite_) {
            lastGood = std::chrono::duration<double>(lastGoodWrite_->time_since_epoch()).count();
        }
    }
    std::size_t held = 0;
    std::int64_t dropped = 0;
    {
        const std::lock_guard<std::mutex> guard(lock_);
        held = pending_.misses.size();
        dropped = droppedTotal_;
    }
    page.Counter("answer_usage_writes_failed_total",
                 "Writes of the usage counts to the bank that failed (tried again later).",
                 static_cast<double>(failed));
    page.Gauge("answer_usage_last_good_write_timestamp_seconds",
               "When the usage counts were last written to the bank (0: not yet).", lastGood);
    page.Gauge("answer_usage_held_questions",
               "Distinct unanswered questions held in memory, waiting to be written.",
               static_cast<double>(held));
    page.Gauge("answer_usage_held_questions_limit",
               "The most held; asks of further questions are dropped and counted.",
               static_cast<double>(options_.maxHeldQuestions));
    page.Counter("answer_usage_dropped_asks_total",
                 "Asks of unanswered questions not recorded for want of room while writes failed.",
                 static_cast<double>(dropped));
}

std::optional<std::string> UsageLog::Failing() const {
    const std::lock_guard<std::mutex> status(statusLock_);
    return failure_;
}

// Runs with writeLock_ held by Write(), while Record() may already have filled pending_ again.
void UsageLog::KeepUnwritten(UsageBatch batch) {
    const std::lock_guard<std::mutex> guard(lock_);
    for (auto& [question, record] : batch.misses) {
        auto place = pending_.misses.find(question);
        if (place == pending_.misses.end()) {
            // With no room left, the older record gives way to the newer ones, and all its asks
            // count as dropped: a record with a count of 7 adds 7.
            if (pending_.misses.size() >= options_.maxHeldQuestions) {
                dropped_ += record.count;
                droppedTotal_ += record.count;
                continue;
            }
            pending_.misses.emplace(question, std::move(record));
            continue;
        }
        // Asked again since: the newer record keeps its last time and near match.
        MissRecord& newer = place->second;
        // A kept record of 3 asks first seen at 100 and a newer one of 2 first seen at 160 become
        // 5 asks first seen at 100.
        newer.count += record.count;
        newer.firstSeen = std::min(newer.firstSeen, record.firstSeen);
    }
    for (const auto& [day, usage] : batch.days) {
        AddCounts(pending_.days[day], usage);
        // The merged sketch goes to machines_, not to pending_, because the next Write()
        // overwrites each day's machineSketch from there.
        machines_[day].Merge(MachineCount::FromBytes(usage.machineSketch));
    }
}

}  // namespace quorvane::services
