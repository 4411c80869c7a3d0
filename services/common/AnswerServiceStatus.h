#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "AnswerServer.h"
#include "BankReloader.h"
#include "LiveBank.h"
#include "StatusListener.h"
#include "UsageLog.h"

namespace quorvane::services {

// What the answer service's /health and /metrics say, from the parts that
// are up. The service goes through three phases: starting (the bank not yet
// read: 503), serving (200) and draining (503). Whether the bank can be read
// and the counts written goes in the health page's lines, not its status:
// a replica whose database is down still answers from memory.
//
// Any thread. The parts given to Serving() must stay alive until Stopped()
// has returned; after it the pages say the service is stopping.
class AnswerServiceStatus {
  public:
    // Starting, waiting for the bank for `reason`.
    void Waiting(std::string reason);
    // `usage` may be null (nothing recorded).
    void Serving(const AnswerServer& server, const LiveBank& bank, const BankReloader& reloader,
                 const UsageLog* usage);
    void Draining();
    void Stopped();

    HealthReport Health() const;
    std::string Metrics() const;

  private:
    enum class Phase { Starting, Serving, Draining, Stopped };

    mutable std::mutex lock_;  // held while a page reads the parts
    Phase phase_ = Phase::Starting;
    std::string waitingFor_;
    const AnswerServer* server_ = nullptr;
    const LiveBank* bank_ = nullptr;
    const BankReloader* reloader_ = nullptr;
    const UsageLog* usage_ = nullptr;
};

}  // namespace quorvane::services
