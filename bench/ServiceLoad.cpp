// Load and abuse runs against the real answer-service program.
//
//   quorvane_service_load --service PATH [--clients N] [--seconds S] [--questions N]
//                         [--bank-size N] [--rate R] [--abuse] [--service-threads N]
//                         [--hoarders N] [--service-budget-mb N] [--similar T|off]
//
// Builds a bank of --bank-size question/answer pairs, starts the service on
// it, then drives --clients connections in a closed loop for --seconds: each
// sends a request of --questions questions (nine in ten known to the bank, the
// tenth looked up as a near match at --similar),
// waits for the reply and checks it byte for byte against the reply worked
// out beforehand. Without --rate every client sends again as soon as its
// reply is in (the service runs saturated); with --rate the clients together
// offer R requests per second, each on a fixed schedule, and a latency counts
// from the scheduled moment, so a late send is not hidden. With --abuse, misbehaving connections
// run alongside: random bytes, lying lengths, half frames left hanging, clients that send without
// reading, and connections that never speak. With --hoarders, that many connections each send
// all but the last chunk of a frame just under the 1 MiB cap and then wait, opening again
// whenever the service closes them: the service's memory must stay within its budget for
// buffered bytes (--service-budget-mb, else its default) plus its memory at the start and
// 64 MiB. Reports requests per second, latency percentiles, the
// service's memory over the run and every wrong or missing reply; exits 1 when any reply was wrong
// or the service died.
#include <algorithm>
#include <boost/asio.hpp>
#include <boost/program_options.hpp>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <optional>

#include "AnswerIndex.h"
#include "BankStore.h"
#include "answer/MessageFrame.h"
#include "load/LoadClient.h"
#include "load/LoadExchanges.h"
#include "load/MisbehavingClients.h"
#include "load/ServiceProcess.h"

namespace asio = boost::asio;
namespace po = boost::program_options;
using Clock = std::chrono::steady_clock;
using namespace quorvane;
using namespace quorvane::bench;

namespace {

constexpr long kDefaultBudgetMb = 256;  // the service's own default

// The options, or the status to exit with (usage asked for, or wrong).
std::optional<po::variables_map> ParseOptions(int argc, char** argv, int& status) {
    po::options_description described("options");
    described.add_options()("help", "print this and exit")(
        "service", po::value<std::string>()->required(), "path of the answer-service program")(
        "clients", po::value<int>()->default_value(100))(
        "seconds", po::value<double>()->default_value(10))("questions",
                                                           po::value<int>()->default_value(100))(
        "bank-size", po::value<int>()->default_value(100000))("service-threads",
                                                              po::value<int>()->default_value(2))(
        "rate", po::value<double>()->default_value(0),
        "requests per second offered by all clients together; 0: as fast as replies come")(
        "abuse", po::bool_switch())("hoarders", po::value<int>()->default_value(0))(
        "service-budget-mb", po::value<long>()->default_value(0),
        "the service's --max-buffered-bytes in MiB; 0: its default")(
        "similar", po::value<std::string>()->default_value("0.90"),
        "the service's --similar: near matches for the questions the bank lacks, or off");
    po::variables_map options;
    try {
        po::store(po::parse_command_line(argc, argv, described), options);
        if (options.count("help")) {
            std::cout << "usage: quorvane_service_load --service PATH [options]\n" << described;
            status = 0;
            return std::nullopt;
        }
        po::notify(options);
    } catch (const po::error& failure) {
        std::cerr << failure.what() << "\n" << described;
        status = 2;
        return std::nullopt;
    }
    return options;
}

// The bank file the service serves, and the requests with the replies
// worked out beforehand from the same entries.
std::optional<std::vector<Exchange>> PrepareBank(const std::string& bankPath, int bankSize,
                                                 int questions, const std::string& similar) {
    const std::vector<services::BankEntry> entries = LoadBank(bankSize);
    if (const quorvane::Expected<void> built =
            services::OpenBankStore(bankPath, services::BankAccess::Create)
                .and_then([&entries](std::unique_ptr<services::BankStore>&& bank) {
                    return bank->Add(entries);
                });
        !built) {
        std::cerr << "cannot build the bank: " << built.error() << "\n";
        return std::nullopt;
    }
    const services::AnswerIndex index(
        entries, similar == "off" ? std::nullopt : std::optional<double>(std::stod(similar)));
    return MakeExchanges(index, bankSize, questions, 64);
}

// What a run saw, besides the clients' own results.
struct RunSeen {
    double elapsedSeconds = 0;
    std::vector<long> rssSamplesKb;  // every half second
    long abusiveConnections = 0;
    long hoardersClosed = 0;
};

// The well-behaved clients, and the abusers and hoarders asked for, against
// the service for the run's seconds, sampling its memory.
RunSeen Drive(const po::variables_map& options, const std::vector<Exchange>& exchanges,
              ServiceProcess& service, LoadResults& results) {
    asio::io_context io;
    bool running = true;
    RunSeen seen;
    results.measureFrom = Clock::now() + std::chrono::seconds(1);
    const int clients = options["clients"].as<int>();
    const double rate = options["rate"].as<double>();
    const auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(clients / rate))
                                   : Clock::duration::zero();
    for (int c = 0; c < clients; ++c) {
        std::make_shared<LoadClient>(io, exchanges, results, running, static_cast<std::size_t>(c),
                                     LoadClientOptions{interval, interval * c / clients, false})
            ->Start(service.Endpoint());
    }
    Abuser abuser(io, service.Endpoint(), exchanges, running);
    if (options["abuse"].as<bool>()) {
        abuser.Start();
    }
    // Just under the cap: every chunk but the last.
    const std::string almostAFrame = [] {
        const std::string frame = answer::EncodeMessage("0011", std::string(1024 * 1024 - 64, 'h'));
        return frame.substr(0, frame.size() - 100);
    }();
    for (int h = 0; h < options["hoarders"].as<int>(); ++h) {
        std::make_shared<Hoarder>(io, service.Endpoint(), almostAFrame, running,
                                  seen.hoardersClosed)
            ->Start();
    }

    asio::steady_timer sampler(io);
    std::function<void()> sample = [&] {
        seen.rssSamplesKb.push_back(service.StatusKb("VmRSS"));
        sampler.expires_after(std::chrono::milliseconds(500));
        sampler.async_wait([&](boost::system::error_code waitError) {
            if (!waitError && running) {
                sample();
            }
        });
    };
    sample();
    asio::steady_timer stop(
        io, std::chrono::milliseconds(static_cast<long>(options["seconds"].as<double>() * 1000)));
    const auto started = Clock::now();
    stop.async_wait([&](boost::system::error_code) {
        running = false;
        sampler.cancel();
        io.stop();
    });
    io.run();
    seen.elapsedSeconds = std::chrono::duration<double>(Clock::now() - started).count();
    seen.abusiveConnections = abuser.launched;
    return seen;
}

// Prints the run's figures; true when every reply was right, the service
// lived and kept within its memory budget.
bool Report(const po::variables_map& options, LoadResults& results, const RunSeen& seen,
            long startRssKb, long peakKb, bool alive) {
    const double rate = options["rate"].as<double>();
    const std::vector<double>& latencies = results.latenciesMs;
    const std::vector<long>& rss = seen.rssSamplesKb;
    const auto [minRss, maxRss] =
        std::minmax_element(rss.begin() + std::min<std::ptrdiff_t>(2, std::ssize(rss)), rss.end());
    std::cout << "clients: " << options["clients"].as<int>()
              << (options["abuse"].as<bool>() ? " (with abusers)" : "")
              << (rate > 0
                      ? ", offered rate " + std::to_string(static_cast<long>(rate)) + " per second"
                      : ", closed loop")
              << ", service threads: " << options["service-threads"].as<int>() << ", "
              << seen.elapsedSeconds << " s\n"
              << "requests: " << results.correct + results.wrong << " ("
              << static_cast<long>(static_cast<double>(results.correct + results.wrong) /
                                   seen.elapsedSeconds)
              << " per second); correct " << results.correct << ", wrong " << results.wrong
              << ", connections lost " << results.lostConnections << "\n"
              << "latency ms (after a 1 s warm-up, " << latencies.size() << " requests): p50 "
              << results.Percentile(0.50) << ", p99 " << results.Percentile(0.99) << ", max "
              << (latencies.empty() ? 0.0 : latencies.back()) << "\n"
              << "service memory kB: at start " << startRssKb << ", during the run "
              << (rss.size() > 2 ? *minRss : -1) << " to " << (rss.size() > 2 ? *maxRss : -1)
              << ", peak " << peakKb << "\n";
    if (options["abuse"].as<bool>()) {
        std::cout << "abusive connections opened: " << seen.abusiveConnections << "\n";
    }
    bool withinBudget = true;
    if (const int hoarders = options["hoarders"].as<int>(); hoarders > 0) {
        const long budgetMb = options["service-budget-mb"].as<long>();
        const long allowedKb =
            startRssKb + ((budgetMb > 0 ? budgetMb : kDefaultBudgetMb) + 64) * 1024;
        withinBudget = peakKb <= allowedKb;
        std::cout << "hoarders: " << hoarders << ", closed by the service " << seen.hoardersClosed
                  << " times; peak " << peakKb << " kB against at most " << allowedKb
                  << " kB (start + budget + 64 MiB)" << (withinBudget ? "" : ": OVER") << "\n";
    }
    std::cout << "service " << (alive ? "still running" : "DIED") << "\n";
    return alive && withinBudget && results.wrong == 0 && results.lostConnections == 0 &&
           results.correct > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    const std::optional<po::variables_map> options = ParseOptions(argc, argv, status);
    if (!options) {
        return status;
    }
    const auto directory =
        std::filesystem::temp_directory_path() / ("quorvane-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string bankPath = (directory / "bank.sqlite").string();
    const int bankSize = (*options)["bank-size"].as<int>();
    const std::string similar = (*options)["similar"].as<std::string>();
    const std::optional<std::vector<Exchange>> exchanges =
        PrepareBank(bankPath, bankSize, (*options)["questions"].as<int>(), similar);
    if (!exchanges) {
        return 2;
    }
    std::cout << "bank: " << bankSize << " pairs; request " << (*exchanges)[0].requestWire.size()
              << " bytes on the wire, reply payload " << (*exchanges)[0].expectedPayload.size()
              << " bytes\n";

    std::vector<std::string> arguments = {"serve",
                                          "--bank",
                                          bankPath,
                                          "--threads",
                                          std::to_string((*options)["service-threads"].as<int>()),
                                          "--idle-seconds",
                                          "2",
                                          "--similar",
                                          similar};
    if (const long budgetMb = (*options)["service-budget-mb"].as<long>(); budgetMb > 0) {
        arguments.insert(arguments.end(),
                         {"--max-buffered-bytes", std::to_string(budgetMb * 1024 * 1024)});
    }
    ServiceProcess service;
    if (!service.Start((*options)["service"].as<std::string>(), arguments)) {
        std::cerr << "the service did not start\n";
        return 2;
    }
    const long startRssKb = service.StatusKb("VmRSS");
    LoadResults results;
    const RunSeen seen = Drive(*options, *exchanges, service, results);
    const bool alive = service.Alive();
    const long peakKb = service.StatusKb("VmHWM");
    service.Stop();
    std::filesystem::remove_all(directory);
    return Report(*options, results, seen, startRssKb, peakKb, alive) ? 0 : 1;
}
