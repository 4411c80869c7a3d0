/*
 * Turns the current phase and the parts handed to Serving() into the text of the health and
 * metrics pages. The state changers and both page builders take the same mutex, so a page sees one
 * phase together with the pointers that belong to it. Those pointers are borrowed: Serving() sets
 * them, Draining() keeps them and Stopped() clears them.
 */
#include "AnswerServiceStatus.h"

namespace quorvane::services {

// Replaces only the reason shown while starting; the phase does not move.
void AnswerServiceStatus::Waiting(std::string reason) {
    const std::lock_guard<std::mutex> guard(lock_);
    waitingFor_ = std::move(reason);
}

void AnswerServiceStatus::Serving(const AnswerServer& server, const LiveBank& bank,
                                  const BankReloader& reloader, const UsageLog* usage) {
    const std::lock_guard<std::mutex> guard(lock_);
    phase_ = Phase::Serving;
    server_ = &server;
    bank_ = &bank;
    reloader_ = &reloader;
    usage_ = usage;
}

void AnswerServiceStatus::Draining() {
    const std::lock_guard<std::mutex> guard(lock_);
    phase_ = Phase::Draining;
}

// Taking the lock waits for a page being built, and later pages return before they touch a part,
// so the caller may destroy the parts once this returns.
void AnswerServiceStatus::Stopped() {
    const std::lock_guard<std::mutex> guard(lock_);
    phase_ = Phase::Stopped;
    server_ = nullptr;
    bank_ = nullptr;
    reloader_ = nullptr;
    usage_ = nullptr;
}

HealthReport AnswerServiceStatus::Health() const {
    const std::lock_guard<std::mutex> guard(lock_);
    switch (phase_) {
        case Phase::Starting:
            return {false,
                    "starting: " + (waitingFor_.empty() ? "reading the bank" : waitingFor_) + "\n"};
        case Phase::Draining:
            return {false, "draining: no new connections; finishing the requests in hand\n"};
        case Phase::Stopped:
            return {false, "stopping\n"};
        case Phase::Serving:
            break;
    }
    // Readiness follows the accepting state alone; a failing bank or usage log changes only the
    // lines added below.
    HealthReport report{server_->Accepting(),
                        server_->Accepting() ? "serving\n" : "not accepting\n"};
    const std::optional<std::string> reading = reloader_->Failing();
    report.body += "bank: " + (reading ? "cannot be read, answering from memory: " + *reading
                                       : std::string("read"));
    report.body += "\n";
    if (usage_ == nullptr) {
        report.body += "usage: not recorded\n";
    } else {
        const std::optional<std::string> writing = usage_->Failing();
        report.body += "usage: " + (writing ? "held in memory, cannot be written: " + *writing
                                            : std::string("written"));
        report.body += "\n";
    }
    return report;
}

std::string AnswerServiceStatus::Metrics() const {
    MetricsText page;
    const std::lock_guard<std::mutex> guard(lock_);
    // While starting, the phase test fails first, so the null server is not read and the gauge is
    // 0.
    page.Gauge("answer_ready", "1 while the service answers and accepts connections (/health 200).",
               phase_ == Phase::Serving && server_->Accepting() ? 1 : 0);
    // Draining goes on past this point, since its parts are still set.
    if (phase_ == Phase::Starting || phase_ == Phase::Stopped) {
        return page.Text();
    }
    server_->WriteMetrics(page);
    // Holding the shared pointer makes both gauges describe one index, even if a reload replaces
    // it in between.
    const std::shared_ptr<const AnswerIndex> served = bank_->Current();
    page.Gauge("answer_bank_entries", "Question/answer pairs in the bank served now.",
               static_cast<double>(served->EntryCount()));
    page.Gauge("answer_bank_questions", "Distinct questions in the bank served now.",
               static_cast<double>(served->QuestionCount()));
    page.Counter("answer_bank_reloads_total", "Times a changed bank was put in place.",
                 reloader_->Reloads());
    page.Gauge("answer_bank_readable",
               "1 while the bank can be read (its changes reach this service).",
               reloader_->Failing() ? 0 : 1);
    if (usage_ != nullptr) {
        usage_->WriteMetrics(page);
    }
    return page.Text();
}

}  // namespace quorvane::services
