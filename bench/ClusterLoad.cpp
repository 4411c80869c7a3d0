// Load against an answer service that is already running, such as HAProxy
// before several replicas (bench/cluster_bench.sh starts them).
//
//   quorvane_cluster_load --write-bank FILE [--bank-size N]
//   quorvane_cluster_load --target ADDRESS:PORT [--clients N] [--seconds S] [--questions N]
//                         [--bank-size N] [--similar T|off] [--rate R] [--retry]
//                         [--threads N] [--latencies FILE]
//
// --write-bank writes the bank the load asks about as a TSV file to import.
// --target drives --clients connections for --seconds, in a closed loop or
// together offering --rate requests a second on a fixed schedule, each
// request of --questions questions (nine in ten in the bank, the tenth
// reworded or new) checked byte for byte against the reply worked out from
// the same bank at --similar. With --retry a request whose connection fails
// is sent once more on a new connection, and counted lost only when that
// fails too. The last line sums the run up as name=value pairs for scripts;
// --latencies also writes every measured latency (ms, one a line), so that a
// script can pool several runs into one percentile.
// Exits 1 when a reply was wrong or a request lost.
#include <algorithm>
#include <boost/program_options.hpp>
#include <fstream>
#include <functional>
#include <iostream>
#include <thread>

#include "BankTsv.h"
#include "StatusListener.h"
#include "load/LoadClient.h"
#include "load/LoadExchanges.h"

namespace asio = boost::asio;
namespace po = boost::program_options;
using namespace quorvane;
using namespace quorvane::bench;

namespace {

constexpr const char* kUsage =
    "usage: quorvane_cluster_load --write-bank FILE [--bank-size N]\n"
    "       quorvane_cluster_load --target ADDRESS:PORT [--clients N] [--seconds S]\n"
    "                             [--questions N] [--bank-size N] [--similar T|off]\n"
    "                             [--rate R] [--retry] [--threads N] [--latencies FILE]\n";

int WriteBank(const std::string& path, int bankSize) {
    std::ofstream file(path, std::ios::binary);
    services::WriteBankTsv(LoadBank(bankSize), file);
    file.flush();
    if (!file) {
        std::cerr << "quorvane_cluster_load: cannot write " << path << "\n";
        return 2;
    }
    return 0;
}

// Clients [first, last) of `total`, on an io_context of this thread's own,
// until `end`; then the answers to the requests in flight are awaited (5 s at
// most), so that a request the service counted is one the client counted too.
void RunClients(const std::vector<Exchange>& exchanges, const asio::ip::tcp::endpoint& endpoint,
                std::pair<int, int> range, int total, LoadClientOptions options,
                Clock::time_point end, LoadResults& results) {
    asio::io_context io;
    bool running = true;
    for (int c = range.first; c < range.second; ++c) {
        LoadClientOptions own = options;
        own.startOffset = options.interval * c / total;  // schedules spread over one interval
        std::make_shared<LoadClient>(io, exchanges, results, running, static_cast<std::size_t>(c),
                                     own)
            ->Start(endpoint);
    }
    asio::steady_timer stop(io, end);
    Clock::time_point stopped;
    std::function<void()> waitForAnswers = [&] {
        if (results.inFlight <= 0 || Clock::now() - stopped > std::chrono::seconds(5)) {
            io.stop();
            return;
        }
        stop.expires_after(std::chrono::milliseconds(10));
        stop.async_wait([&](boost::system::error_code) { waitForAnswers(); });
    };
    stop.async_wait([&](boost::system::error_code) {
        running = false;
        stopped = Clock::now();
        waitForAnswers();
    });
    io.run();
}

}  // namespace

int main(int argc, char** argv) {
    po::options_description described("options");
    described.add_options()("help", "print this and exit")(
        "write-bank", po::value<std::string>(), "write the bank as TSV to this file and exit")(
        "target", po::value<std::string>(), "the service's ADDRESS:PORT")(
        "clients", po::value<int>()->default_value(100), "connections, each in a closed loop")(
        "seconds", po::value<double>()->default_value(10), "length of the run")(
        "questions", po::value<int>()->default_value(100), "questions a request")(
        "bank-size", po::value<int>()->default_value(100000), "questions in the bank")(
        "similar", po::value<std::string>()->default_value("0.90"),
        "the service's --similar, for the expected replies")(
        "rate", po::value<double>()->default_value(0),
        "requests per second offered by all clients together, each on a fixed schedule, a "
        "latency counted from the scheduled moment; 0: as fast as replies come")(
        "retry", po::bool_switch(), "send a failed request once more on a new connection")(
        "threads", po::value<int>()->default_value(2),
        "threads the clients are shared among, so that the load is not the bottleneck")(
        "latencies", po::value<std::string>(),
        "write every latency measured after the warm-up to this file (ms, one a line)");
    po::variables_map options;
    try {
        po::store(po::parse_command_line(argc, argv, described), options);
        po::notify(options);
    } catch (const po::error& failure) {
        std::cerr << "quorvane_cluster_load: " << failure.what() << "\n" << kUsage;
        return 2;
    }
    if (options.count("help")) {
        std::cout << kUsage << described;
        return 0;
    }
    const int bankSize = options["bank-size"].as<int>();
    if (options.count("write-bank")) {
        return WriteBank(options["write-bank"].as<std::string>(), bankSize);
    }
    const auto target = options.count("target")
                            ? services::ParseListenAddress(options["target"].as<std::string>())
                            : std::nullopt;
    if (!target) {
        std::cerr << kUsage;
        return 2;
    }

    const std::string similar = options["similar"].as<std::string>();
    const services::AnswerIndex index(
        LoadBank(bankSize),
        similar == "off" ? std::nullopt : std::optional<double>(std::stod(similar)));
    const std::vector<Exchange> exchanges =
        MakeExchanges(index, bankSize, options["questions"].as<int>(), 64);

    const int clients = options["clients"].as<int>();
    const double rate = options["rate"].as<double>();
    const auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(clients / rate))
                                   : Clock::duration::zero();
    const asio::ip::tcp::endpoint endpoint(asio::ip::make_address(target->first), target->second);
    const auto started = Clock::now();
    const auto end = started + std::chrono::duration_cast<Clock::duration>(
                                   std::chrono::duration<double>(options["seconds"].as<double>()));
    const int threads = std::clamp(options["threads"].as<int>(), 1, clients);
    std::vector<LoadResults> shares(static_cast<std::size_t>(threads));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        running.emplace_back([&, t] {
            LoadResults& share = shares[static_cast<std::size_t>(t)];
            share.measureFrom = started + std::chrono::seconds(1);
            RunClients(exchanges, endpoint, {t * clients / threads, (t + 1) * clients / threads},
                       clients, {interval, {}, options["retry"].as<bool>()}, end, share);
        });
    }
    for (std::thread& thread : running) {
        thread.join();
    }
    LoadResults results;
    for (const LoadResults& share : shares) {
        results.Add(share);
    }
    const double elapsed = std::chrono::duration<double>(end - started).count();

    if (options.count("latencies")) {
        const std::string path = options["latencies"].as<std::string>();
        std::ofstream file(path);
        for (const double latency : results.latenciesMs) {
            file << latency << '\n';
        }
        file.flush();
        if (!file) {
            std::cerr << "quorvane_cluster_load: cannot write " << path << "\n";
            return 2;
        }
    }
    const long answered = results.correct + results.wrong;
    const double p50 = results.Percentile(0.50);
    const double p99 = results.Percentile(0.99);
    std::cout << "clients: " << clients << ", " << elapsed << " s; requests answered " << answered
              << " (" << static_cast<long>(static_cast<double>(answered) / elapsed)
              << " per second): right " << results.correct << ", wrong " << results.wrong
              << ", answered only on a second connection " << results.retried << ", lost "
              << results.lost << "; connections that failed " << results.lostConnections
              << "; unanswered at the end " << results.inFlight << "\n"
              << "latency ms (after a 1 s warm-up): p50 " << p50 << ", p99 " << p99 << "\n"
              << "result answered=" << answered << " right=" << results.correct
              << " wrong=" << results.wrong << " retried=" << results.retried
              << " lost=" << results.lost << " unfinished=" << results.inFlight
              << " per_second=" << static_cast<long>(static_cast<double>(answered) / elapsed)
              << " p50_ms=" << p50 << " p99_ms=" << p99 << std::endl;
    return results.wrong == 0 && results.lost == 0 && results.inFlight == 0 && results.correct > 0
               ? 0
               : 1;
}
