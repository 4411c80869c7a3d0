// The HTTP listener for /health and /metrics, and what the answer service
// tells through it, against a real server and bank.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <regex>
#include <sstream>

#include "AnswerServiceStatus.h"
#include "StatusListener.h"
#include "support/Gbk.h"
#include "support/ScratchDir.h"
#include "support/ServiceThreads.h"

namespace quorvane::services {
namespace {

using namespace std::chrono_literals;
using test::G;

// Sends `request` to the listener and returns all it answers before it
// closes ("" when it closes without a word).
// A connection to `port` on loopback, or -1.
int Dial(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Address and port go into the structure in network byte order, hence htonl and htons.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Each exchange has a connection of its own and reads until the listener closes it. A failed
// connection gives "not connected", which keeps it apart from the "" of a listener that closes
// without answering. MSG_NOSIGNAL turns a write to a closed connection into an error instead of a
// SIGPIPE that would end the test program.
std::string Exchange(unsigned short port, const std::string& request) {
    const int fd = Dial(port);
    if (fd < 0) {
        return "not connected";
    }
    ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response;
    char buffer[4096];
    pollfd entry{fd, POLLIN, 0};
    // The ten seconds count anew for each wait. When they pass in silence, the loop ends and what
    // has come so far is returned.
    while (::poll(&entry, 1, 10000) > 0) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        // 0 is the listener's close, a negative value an error such as a reset. Either way the
        // bytes read before it are kept.
        if (got <= 0) {
            break;
        }
        response.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return response;
}

std::string Get(unsigned short port, const std::string& path) {
    return Exchange(port, "GET " + path + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
}

// Without a line end, find gives npos and substr takes the whole text, so "" stays "" and "not
// connected" shows up whole in a failed comparison.
std::string StatusLine(const std::string& response) {
    return response.substr(0, response.find("\r\n"));
}

std::string Body(const std::string& response) {
    const std::size_t end = response.find("\r\n\r\n");
    // The 4 skips the blank line's "\r\n\r\n". npos needs its own case, since npos + 4 wraps round
    // to 3 and would return the response from its fourth character.
    return end == std::string::npos ? "" : response.substr(end + 4);
}

// The samples of a Prometheus text page by name and labels; fails the test
// on a line that is not the format, or a sample before its HELP and TYPE.
std::map<std::string, double> Samples(const std::string& page) {
    static const std::regex help(R"(# HELP ([a-z_]+) .+)");
    static const std::regex type(R"(# TYPE ([a-z_]+) (counter|gauge|histogram))");
    // Takes one label at most. The braces are part of the second group, so
    // `answer_answers_total{kind="exact"} 2` is stored under `answer_answers_total{kind="exact"}`.
    static const std::regex sample(R"(([a-z_]+)(\{[a-z]+="[^"]*"\})? (\S+))");
    std::map<std::string, double> samples;
    std::string helped, typed;
    std::istringstream lines(page);
    std::string line;
    std::smatch match;
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, help)) {
            helped = match[1];
        } else if (std::regex_match(line, match, type)) {
            typed = match[1];
            EXPECT_EQ(typed, helped) << line;
        } else if (std::regex_match(line, match, sample)) {
            const std::string name = match[1];
            // rfind from position 0 is a test for a prefix, not for equality: a histogram's
            // samples add _bucket, _sum or _count to the name in its TYPE line.
            EXPECT_EQ(name.rfind(typed, 0), 0U) << line << " comes before its own TYPE";
            samples[name + match[2].str()] = std::stod(match[3]);
        } else {
            ADD_FAILURE() << "not the text format: " << line;
        }
    }
    return samples;
}

TEST(StatusListener, AnswersHealthAndMetricsAndNothingElse) {
    // Atomic because the listener calls back from another thread: this one is blocked in Exchange
    // while the answer is made. Declared before the listener, it also outlives the callback that
    // refers to it.
    std::atomic<bool> ready{false};
    StatusListener listener({"127.0.0.1",
                             0,
                             [&ready] {
                                 return HealthReport{ready.load(), ready ? "fine\n" : "not yet\n"};
                             },
                             [] { return std::string("# HELP x y\n# TYPE x gauge\nx 1\n"); },
                             {},
                             "test"});
    // The listener was given port 0, so the system chose a free one and only Port() knows which.
    const unsigned short port = listener.Port();

    const std::string starting = Get(port, "/health");
    EXPECT_EQ(StatusLine(starting), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(Body(starting), "not yet\n");
    ready = true;
    // The query string must not stop the path from matching.
    EXPECT_EQ(StatusLine(Get(port, "/health?from=front")), "HTTP/1.1 200 OK");

    const std::string metrics = Get(port, "/metrics");
    EXPECT_EQ(StatusLine(metrics), "HTTP/1.1 200 OK");
    EXPECT_NE(metrics.find("Content-Type: text/plain; version=0.0.4"), std::string::npos);
    EXPECT_EQ(Body(metrics), "# HELP x y\n# TYPE x gauge\nx 1\n");

    // HEAD must announce the length GET would send, 5 for "fine\n", yet send no body.
    const std::string head = Exchange(port, "HEAD /health HTTP/1.1\r\nHost: h\r\n\r\n");
    EXPECT_EQ(StatusLine(head), "HTTP/1.1 200 OK");
    EXPECT_NE(head.find("Content-Length: 5"), std::string::npos) << head;
    EXPECT_EQ(Body(head), "");

    // An empty status line means the connection is closed without an answer: for text that is not
    // HTTP, and for 9000 bytes in a header or a body.
    const struct {
        std::string request;
        std::string statusLine;
    } refused[] = {
        {"GET /admin HTTP/1.1\r\nHost: h\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"POST /health HTTP/1.1\r\nHost: h\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 405 Method Not Allowed"},
        {"not http at all\r\n\r\n", ""},
        {"GET /health HTTP/1.1\r\nX-Big: " + std::string(9000, 'a') + "\r\n\r\n", ""},
        {"POST /health HTTP/1.1\r\nContent-Length: 9000\r\n\r\n" + std::string(9000, 'a'), ""},
    };
    for (const auto& [request, statusLine] : refused) {
        EXPECT_EQ(StatusLine(Exchange(port, request)), statusLine) << request.substr(0, 40);
    }
}

// Connections opened and left silent, more than the listener keeps, must not
// keep a health check out: the front would take the replica for dead.
TEST(StatusListener, IdleConnectionsDoNotKeepAHealthCheckOut) {
    StatusListener listener({"127.0.0.1",
                             0,
                             [] {
                                 return HealthReport{true, "fine\n"};
                             },
                             [] { return std::string(); },
                             {},
                             "test"});
    // Held open until the health check has been answered; closing them sooner would leave nothing
    // for it to compete with.
    std::vector<int> idle;
    for (int i = 0; i < 100; ++i) {
        idle.push_back(Dial(listener.Port()));
        ASSERT_GE(idle.back(), 0);
    }
    EXPECT_EQ(StatusLine(Get(listener.Port(), "/health")), "HTTP/1.1 200 OK");
    for (const int fd : idle) {
        ::close(fd);
    }
}

TEST(StatusListener, ReadsListenAddresses) {
    using Address = std::optional<std::pair<std::string, unsigned short>>;
    // An address must be numeric, so localhost is refused, and an IPv6 one comes back without its
    // brackets. Port 0 is accepted, while 65536 is one more than an unsigned short holds.
    const std::pair<std::string, Address> cases[] = {
        {"127.0.0.1:9100", std::make_pair(std::string("127.0.0.1"), 9100)},
        {"0.0.0.0:0", std::make_pair(std::string("0.0.0.0"), 0)},
        {"[::1]:9100", std::make_pair(std::string("::1"), 9100)},
        {"9100", std::nullopt},
        {":9100", std::nullopt},
        {"localhost:9100", std::nullopt},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {"127.0.0.1:91a", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(ParseListenAddress(text), expected) << text;
    }
}

// Through a whole service: the phases, and what was answered counted.
TEST(AnswerServiceStatus, TellsThePhaseAndCountsWhatWasAnswered) {
    // Declared first and so destroyed last, after everything below that uses the bank file in it.
    test::ScratchDir scratch;
    const std::string path = (scratch / "bank.sqlite").string();
    ASSERT_TRUE(
        OpenBankStore(path, BankAccess::Create).and_then([](std::unique_ptr<BankStore>&& made) {
            return made->Add({{G("问题一"), G("答案一")},
                              {G("问题二"), G("答案二")},
                              {G("问题二"), G("答案三")}});
        }));
    // Status and listener exist before there is a bank or a server, so that /health can already
    // say what the start is waiting for.
    AnswerServiceStatus status;
    StatusListener listener({"127.0.0.1",
                             0,
                             [&status] { return status.Health(); },
                             [&status] { return status.Metrics(); },
                             {},
                             "test"});
    status.Waiting("waiting for the database: it is down");
    const std::string starting = Get(listener.Port(), "/health");
    EXPECT_EQ(StatusLine(starting), "HTTP/1.1 503 Service Unavailable");
    EXPECT_EQ(Body(starting), "starting: waiting for the database: it is down\n");
    EXPECT_EQ(Samples(Body(Get(listener.Port(), "/metrics")))["answer_ready"], 0);

    Expected<ServedBank> served = ReadServedBank(path);
    ASSERT_TRUE(served) << served.error();
    Expected<std::unique_ptr<UsageLog>> usage = UsageLog::Open(path, UsageLogOptions{});
    ASSERT_TRUE(usage) << usage.error();
    // The index is built from the entries before the next line moves `served` into the reloader.
    // The bank gets a plain pointer to the usage log, which `usage` owns and, declared earlier,
    // outlives it.
    LiveBank bank(std::make_shared<const AnswerIndex>(served->entries), usage->get());
    BankReloader reloader(std::move(*served), std::nullopt, bank, 1h);
    test::ServiceThreads threads;
    AnswerServerOptions options;
    options.port = 0;
    options.cipherKey = "key";
    AnswerServer server(threads.io, bank, options);
    threads.Start();
    // The server, bank, reloader and usage log handed over here are declared after the listener
    // and so destroyed before it. Stopped() at the end of the test comes ahead of that.
    status.Serving(server, bank, reloader, usage->get());

    test::ReplyClient client("key");
    ASSERT_TRUE(client.Connect(server.Port()));
    ASSERT_TRUE(client.Ask("\r\n" + G("问题一\r\n问题三\r\n")));
    ASSERT_TRUE(client.Ask("\r\n" + G("问题二\r\n")));
    // Both replies must be in before the metrics are read, or the counts below could still be on
    // their way up.
    ASSERT_EQ(client.WaitForReplies(2).size(), 2U);

    const std::string health = Get(listener.Port(), "/health");
    EXPECT_EQ(StatusLine(health), "HTTP/1.1 200 OK");
    EXPECT_EQ(Body(health), "serving\nbank: read\nusage: written\n");
    std::map<std::string, double> samples = Samples(Body(Get(listener.Port(), "/metrics")));
    // The two requests ask 2 + 1 = 3 questions: 问题一 and 问题二 are exact, 问题三 is unanswered. 问题二 has
    // two entries, which makes 3 entries for 2 questions, but it counts as one answer. The +Inf
    // bucket equals the count because histogram buckets are cumulative, and the open connection is
    // `client`.
    const std::pair<std::string, double> expected[] = {
        {"answer_ready", 1},
        {"answer_requests_total", 2},
        {"answer_questions_total", 3},
        {"answer_answers_total{kind=\"exact\"}", 2},
        {"answer_answers_total{kind=\"near\"}", 0},
        {"answer_answers_total{kind=\"unanswered\"}", 1},
        {"answer_request_duration_seconds_count", 2},
        {"answer_request_duration_seconds_bucket{le=\"+Inf\"}", 2},
        {"answer_connections_open", 1},
        {"answer_bank_questions", 2},
        {"answer_bank_entries", 3},
        {"answer_buffered_bytes_budget", 256.0 * 1024 * 1024},
    };
    for (const auto& [name, value] : expected) {
        EXPECT_EQ(samples[name], value) << name;
    }
    // How long a request takes cannot be foreseen, only that it is more than nothing.
    EXPECT_GT(samples["answer_request_duration_seconds_sum"], 0);
    EXPECT_EQ(samples["answer_usage_held_questions"], 1) << "问题三, not written yet";
    // Writes the held miss at once, which brings the gauge from 1 to 0 and sets the time of the
    // last good write.
    ASSERT_TRUE((*usage)->Flush());
    samples = Samples(Body(Get(listener.Port(), "/metrics")));
    EXPECT_EQ(samples["answer_usage_held_questions"], 0);
    EXPECT_GT(samples["answer_usage_last_good_write_timestamp_seconds"], 1.7e9);

    std::atomic<bool> drained{false};
    // Told before the server starts to drain, so that /health turns to 503 while open connections
    // are still being finished.
    status.Draining();
    server.Drain(5s, [&drained] { drained = true; });
    const std::string draining = Get(listener.Port(), "/health");
    EXPECT_EQ(StatusLine(draining), "HTTP/1.1 503 Service Unavailable");
    // Only the start is compared; the whole body is shown if it differs.
    EXPECT_EQ(Body(draining).rfind("draining", 0), 0U) << Body(draining);
    threads.Stop();
    status.Stopped();
    // The listener still answers after threads.Stop(), so it does not depend on the server's
    // threads.
    EXPECT_EQ(StatusLine(Get(listener.Port(), "/health")), "HTTP/1.1 503 Service Unavailable");
}

}  // namespace
}  // namespace quorvane::services
