#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "BankStore.h"
#include "LiveBank.h"
#include "PeriodicThread.h"

namespace quorvane::services {

// A bank's entries as the service serves them, with the connection they were
// read through, and what tells a later change: the entries' version
// (BankStore::EntriesVersion), read after the store's change test and
// before the entries. A change between the reads is seen again at the next
// check rather than missed; a file moved over the path before the reads, or
// after, is told by the connection.
struct ServedBank {
    // As given, password included: a lost connection is opened again with it,
    // where the bank's Location() has neither password nor socket folder.
    std::string address;
    std::unique_ptr<BankStore> bank;
    std::string version;
    std::vector<BankEntry> entries;
};
// Opened for writing where the file may be written, so that the bank gains
// the triggers that count its edits.
Expected<ServedBank> ReadServedBank(const std::string& path);

// Keeps a running service's bank current: on request (SIGHUP) and whenever
// its check, every `checkEvery`, finds the bank's entries changed (an
// import or an edit by any program, or another file moved over the bank), it
// reads the bank and builds a new index on a thread of its own, off the
// request path, then puts it in place in `bank`. Requests under way finish
// on the bank they began with. A bank that cannot be read is reported on
// standard error, once until it can be read again, and the one in use stays.
//
// A check is the store's cheap BankStore::MayHaveChanged(); only when that
// says so are the entries' versions compared.
//
// RequestReload() may be called from any thread (not from a signal handler;
// use asio's signal_set). `bank` must outlive the reloader.
class BankReloader {
  public:
    // Watches the bank that `served` was read from (its entries are not
    // needed); `bank` serves them.
    BankReloader(ServedBank served, std::optional<double> nearThreshold, LiveBank& bank,
                 std::chrono::milliseconds checkEvery);
    ~BankReloader();
    BankReloader(const BankReloader&) = delete;
    BankReloader& operator=(const BankReloader&) = delete;

    void RequestReload();
    // How many reloads have put a new bank in place (for tests and logs).
    int Reloads() const;
    // Why the bank cannot be read, while it cannot. Any thread.
    std::optional<std::string> Failing() const;

  private:
    void Check(bool requested);
    Expected<bool> Changed();
    Expected<void> Reload();

    const std::string address_;
    const std::optional<double> nearThreshold_;
    LiveBank& bank_;
    // The worker's alone: the bank's connection, and what the bank in use was read at.
    std::unique_ptr<BankStore> watched_;
    std::string version_;
    std::atomic<int> reloads_{0};
    mutable std::mutex failureLock_;
    std::optional<std::string> failure_;  // guarded by failureLock_
    PeriodicThread worker_;               // last: stopped and joined before the rest goes
};

}  // namespace quorvane::services
