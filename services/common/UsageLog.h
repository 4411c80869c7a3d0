#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AnswerIndex.h"
#include "BankStore.h"
#include "MachineCount.h"
#include "MetricsText.h"
#include "PeriodicThread.h"

namespace quorvane::services {

struct UsageLogOptions {
    // Says when now is, for the days and the times a question was seen;
    // tests give their own clock.
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    // Takes one line for the operator (the service prints it on standard error).
    using Report = std::function<void(const std::string&)>;

    std::chrono::milliseconds interval = std::chrono::seconds(1);
    // After a failed write the next waits twice as long as the one before,
    // from `interval` up to this.
    std::chrono::milliseconds longestRetry = std::chrono::seconds(60);
    // Distinct unanswered questions held between writes. Held while the bank
    // cannot be written, 50 000 questions of 30 characters grew the service
    // by 31 MB; a question beyond the bound is dropped, and its asks are
    // counted and reported.
    std::size_t maxHeldQuestions = 50000;
    Clock clock = std::chrono::system_clock::now;
    Report report;  // empty: standard error
};

// Records, for the bank's maintainers, every question answered without an
// exact match and each day's use (see BankStore::Record). Record() only
// adds to counts in memory; a thread of its own writes them to the bank in
// one transaction every `interval`, and Close() writes what is left.
//
// A write that fails keeps its counts: they are merged with what comes after
// and written by a later attempt, tried again with a growing pause. The
// failure is reported once, and so is the recovery. When the bank file was
// replaced (moved over), the next write opens the new file.
//
// Record() and Flush() may be called from any thread.
class UsageLog {
  public:
    // Opens a connection of its own to the bank at `path`; the reason when it
    // cannot, or when the bank cannot be written.
    static Expected<std::unique_ptr<UsageLog>> Open(const std::string& path,
                                                    UsageLogOptions options);
    // Close() unless it was called.
    ~UsageLog();
    UsageLog(const UsageLog&) = delete;
    UsageLog& operator=(const UsageLog&) = delete;

    void Record(const AnsweredRequest& answered);
    // Writes everything recorded so far before it returns, whatever the pause
    // after a failure; the reason when it could not.
    Expected<void> Flush();
    // Stops the writer and writes what is left: the reason when that last
    // write failed, which the service then reports and exits with a failure
    // status.
    Expected<void> Close();

    // Asks of unanswered questions dropped for want of room since the last
    // good write (reported with that write).
    std::int64_t Dropped() const;

    // Writes that failed, the time of the last good one, what is held and
    // what was dropped, for /metrics. Any thread; never waits for a write.
    void WriteMetrics(MetricsText& page) const;
    // Why writes fail, while they do. Any thread; never waits for a write.
    std::optional<std::string> Failing() const;

    // "YYYY-MM-DD" of a time, in UTC.
    static std::string DayOf(std::chrono::system_clock::time_point time);

  private:
    UsageLog(std::string address, std::unique_ptr<BankStore> bank, UsageLogOptions options);
    // One attempt; `due`: only when the pause after a failure is over.
    Expected<void> Write(bool due);
    // Puts a batch that could not be written back beneath what came since.
    void KeepUnwritten(UsageBatch batch);

    const UsageLogOptions options_;
    // As given, password included, for opening the bank again: its
    // Location() has neither password nor socket folder.
    const std::string address_;

    std::mutex writeLock_;  // one write at a time; guards the members below
    std::unique_ptr<BankStore> bank_;
    bool failing_ = false;
    std::chrono::milliseconds retryPause_{0};
    std::chrono::steady_clock::time_point retryAt_;
    bool closed_ = false;

    mutable std::mutex statusLock_;  // guards what the last write left, below
    std::optional<std::string> failure_;
    std::uint64_t failedWrites_ = 0;
    std::optional<std::chrono::system_clock::time_point> lastGoodWrite_;

    mutable std::mutex lock_;  // guards what Record() adds to
    UsageBatch pending_;
    std::map<std::string, MachineCount> machines_;  // by day, for pending_
    std::int64_t dropped_ = 0;
    std::int64_t droppedTotal_ = 0;
    std::optional<PeriodicThread> writer_;  // last: made once the rest is
};

}  // namespace quorvane::services
