#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "LiveBank.h"
#include "PeriodicThread.h"

namespace quorvane::services {

// A bank's entries as the service serves them, and the entries' version
// (QuestionBank::EntriesVersion) read before them: an import between the
// two reads is seen again at the next check rather than missed.
struct ServedBank {
    std::string version;
    std::vector<BankEntry> entries;
};
Expected<ServedBank> ReadServedBank(const std::string& path);

// Keeps a running service's bank current: on request (SIGHUP) and whenever
// its check, every `checkEvery`, finds the bank's entries changed (an
// import), it reads the bank and builds a new index on a thread of its own,
// off the request path, then puts it in place in `bank`. Requests under way
// finish on the bank they began with. A bank that cannot be read is reported
// on standard error and the one in use stays.
//
// RequestReload() may be called from any thread (not from a signal handler;
// use asio's signal_set). `bank` must outlive the reloader.
class BankReloader {
  public:
    BankReloader(std::string path, std::optional<double> nearThreshold, LiveBank& bank,
                 std::string entriesVersion, std::chrono::milliseconds checkEvery);
    ~BankReloader();
    BankReloader(const BankReloader&) = delete;
    BankReloader& operator=(const BankReloader&) = delete;

    void RequestReload();
    // How many reloads have put a new bank in place (for tests and logs).
    int Reloads() const;

  private:
    void Check(bool requested);
    bool Reload();

    const std::string path_;
    const std::optional<double> nearThreshold_;
    LiveBank& bank_;
    std::string version_;  // of the bank in use; the worker's alone
    std::atomic<int> reloads_{0};
    PeriodicThread worker_;  // last: stopped and joined before the rest goes
};

}  // namespace quorvane::services
