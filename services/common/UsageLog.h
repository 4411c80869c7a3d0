#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "AnswerIndex.h"
#include "MachineCount.h"
#include "PeriodicThread.h"
#include "QuestionBank.h"

namespace quorvane::services {

// Records, for the bank's maintainers, every question answered without an
// exact match and each day's use (see QuestionBank::Record). Record() only
// adds to counts in memory; a thread of its own writes them to the bank in
// one transaction every `interval`, and Flush() or destruction writes what
// is left, so a normal stop loses nothing.
//
// Record() and Flush() may be called from any thread.
class UsageLog {
  public:
    // Says when now is; tests give their own clock.
    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Opens a connection of its own to the bank at `path`; the reason when
    // it cannot. Write failures later are printed on standard error, and the
    // batch is dropped.
    static Expected<std::unique_ptr<UsageLog>> Open(const std::string& path,
                                                    std::chrono::milliseconds interval,
                                                    Clock clock = std::chrono::system_clock::now);
    ~UsageLog();
    UsageLog(const UsageLog&) = delete;
    UsageLog& operator=(const UsageLog&) = delete;

    void Record(const AnsweredRequest& answered);
    // Writes everything recorded so far before it returns.
    void Flush();

    // "YYYY-MM-DD" of a time, in UTC.
    static std::string DayOf(std::chrono::system_clock::time_point time);

  private:
    UsageLog(QuestionBank bank, std::chrono::milliseconds interval, Clock clock);
    void Write();

    QuestionBank bank_;  // used by the writer thread, or under writeLock_
    const Clock clock_;
    std::mutex writeLock_;  // one write at a time

    std::mutex lock_;
    UsageBatch pending_;
    std::map<std::string, MachineCount> machines_;  // by day, for pending_
    std::optional<PeriodicThread> writer_;          // last: made once the rest is
};

}  // namespace quorvane::services
