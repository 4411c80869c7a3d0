#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "LiveBank.h"

namespace quorvane::services {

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
    void Run();
    bool Reload(std::string& version);

    const std::string path_;
    const std::optional<double> nearThreshold_;
    LiveBank& bank_;
    const std::chrono::milliseconds checkEvery_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool requested_ = false;
    bool stopping_ = false;
    int reloads_ = 0;
    std::string version_;
    std::thread worker_;
};

}  // namespace quorvane::services
