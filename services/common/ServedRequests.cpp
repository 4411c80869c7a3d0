/*
 * Counts answered requests in separate atomics and writes them out as metrics. Record() adds to
 * each counter on its own, so Write() sees no common snapshot and relies on the order of the
 * additions instead.
 */
#include "ServedRequests.h"

namespace quorvane::services {

// The default sequentially consistent order makes the questions visible no later than their kinds;
// relaxing or reordering these lines would break what Write() counts on.
void ServedRequests::Record(const AnsweredRequest& answered, std::chrono::nanoseconds took) {
    requests_.fetch_add(1);
    questions_.fetch_add(answered.questions);
    exact_.fetch_add(answered.exact);
    near_.fetch_add(answered.near);
    latency_.Observe(took);
}

void ServedRequests::Write(MetricsText& page) const {
    // Record() adds the questions before their kinds: reading the kinds first
    // keeps the unanswered count from going below zero.
    const auto exact = static_cast<double>(exact_.load());
    const auto near = static_cast<double>(near_.load());
    const auto questions = static_cast<double>(questions_.load());
    const auto requests = static_cast<double>(requests_.load());
    page.Counter("answer_requests_total", "Requests answered.", requests);
    page.Counter("answer_questions_total", "Questions asked in the requests answered.", questions);
    // With 10 questions, 6 exact and 3 near, 1 is unanswered.
    page.Labelled("counter", "answer_answers_total",
                  "Questions by how they were answered: from the same bank question, from a near "
                  "one, or not at all.",
                  "kind",
                  {{"exact", exact}, {"near", near}, {"unanswered", questions - exact - near}});
    latency_.Write(page, "answer_request_duration_seconds",
                   "Time from a whole request received to its reply framed.");
}

}  // namespace quorvane::services
