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
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <boost/asio.hpp>
#include <boost/program_options.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <thread>

#include "AnswerIndex.h"
#include "BankStore.h"
#include "answer/MessageFrame.h"
#include "load/LoadClient.h"
#include "load/LoadExchanges.h"
#include "load/MisbehavingClients.h"

namespace asio = boost::asio;
namespace po = boost::program_options;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace quorvane;
using namespace quorvane::bench;

namespace {

long ReadStatusKb(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::stol(line.substr(field.size() + 1));
        }
    }
    return -1;
}

bool Alive(pid_t pid) {
    return ::waitpid(pid, nullptr, WNOHANG) == 0;
}

}  // namespace

int main(int argc, char** argv) {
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
            return 0;
        }
        po::notify(options);
    } catch (const po::error& failure) {
        std::cerr << failure.what() << "\n" << described;
        return 2;
    }
    const int bankSize = options["bank-size"].as<int>();
    const int questions = options["questions"].as<int>();

    // The bank, and the replies worked out beforehand from the same entries.
    const auto directory =
        std::filesystem::temp_directory_path() / ("quorvane-load-" + std::to_string(::getpid()));
    std::filesystem::create_directories(directory);
    const std::string bankPath = (directory / "bank.sqlite").string();
    const std::vector<services::BankEntry> entries = LoadBank(bankSize);
    if (const quorvane::Expected<void> built =
            services::OpenBankStore(bankPath, services::BankAccess::Create)
                .and_then([&entries](std::unique_ptr<services::BankStore>&& bank) {
                    return bank->Add(entries);
                });
        !built) {
        std::cerr << "cannot build the bank: " << built.error() << "\n";
        return 2;
    }
    const std::string similar = options["similar"].as<std::string>();
    const services::AnswerIndex index(
        entries, similar == "off" ? std::nullopt : std::optional<double>(std::stod(similar)));
    const std::vector<Exchange> exchanges = MakeExchanges(index, bankSize, questions, 64);
    std::cout << "bank: " << bankSize << " pairs; request " << exchanges[0].requestWire.size()
              << " bytes on the wire, reply payload " << exchanges[0].expectedPayload.size()
              << " bytes\n";

    const long budgetMb = options["service-budget-mb"].as<long>();
    constexpr long kDefaultBudgetMb = 256;  // the service's own default
    const unsigned short port = 21000 + static_cast<unsigned short>(::getpid() % 20000);
    const pid_t service = ::fork();
    if (service == 0) {
        const std::string portText = std::to_string(port);
        const std::string threads = std::to_string(options["service-threads"].as<int>());
        std::vector<std::string> arguments = {"answer-service", "serve",  "--bank",    bankPath,
                                              "--port",         portText, "--threads", threads,
                                              "--idle-seconds", "2",      "--similar", similar};
        if (budgetMb > 0) {
            arguments.insert(arguments.end(),
                             {"--max-buffered-bytes", std::to_string(budgetMb * 1024 * 1024)});
        }
        std::vector<char*> serviceArgv;
        for (std::string& argument : arguments) {
            serviceArgv.push_back(argument.data());
        }
        serviceArgv.push_back(nullptr);
        ::execv(options["service"].as<std::string>().c_str(), serviceArgv.data());
        ::_exit(127);
    }
    const tcp::endpoint endpoint(asio::ip::make_address("127.0.0.1"), port);
    {
        asio::io_context probe;
        bool up = false;
        for (int i = 0; i < 200 && !up; ++i) {
            tcp::socket socket(probe);
            boost::system::error_code connectError;
            socket.connect(endpoint, connectError);
            up = !connectError;
            if (!up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        if (!up) {
            std::cerr << "the service did not start\n";
            ::kill(service, SIGTERM);
            return 2;
        }
    }
    const long startRssKb = ReadStatusKb(service, "VmRSS");

    asio::io_context io;
    bool running = true;
    LoadResults results;
    results.measureFrom = Clock::now() + std::chrono::seconds(1);
    const int clients = options["clients"].as<int>();
    const double rate = options["rate"].as<double>();
    const auto interval = rate > 0 ? std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(clients / rate))
                                   : Clock::duration::zero();
    for (int c = 0; c < clients; ++c) {
        std::make_shared<LoadClient>(io, exchanges, results, running, static_cast<std::size_t>(c),
                                     LoadClientOptions{interval, interval * c / clients, false})
            ->Start(endpoint);
    }
    Abuser abuser(io, endpoint, exchanges, running);
    if (options["abuse"].as<bool>()) {
        abuser.Start();
    }

    // Just under the cap: every chunk but the last.
    const int hoarders = options["hoarders"].as<int>();
    const std::string almostAFrame = [] {
        const std::string frame = answer::EncodeMessage("0011", std::string(1024 * 1024 - 64, 'h'));
        return frame.substr(0, frame.size() - 100);
    }();
    long hoardersClosed = 0;
    for (int h = 0; h < hoarders; ++h) {
        std::make_shared<Hoarder>(io, endpoint, almostAFrame, running, hoardersClosed)->Start();
    }

    std::vector<long> rssSamplesKb;
    asio::steady_timer sampler(io);
    std::function<void()> sample = [&] {
        rssSamplesKb.push_back(ReadStatusKb(service, "VmRSS"));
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
    const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();

    const bool alive = Alive(service);
    const long peakKb = ReadStatusKb(service, "VmHWM");
    ::kill(service, SIGTERM);
    ::waitpid(service, nullptr, 0);
    std::filesystem::remove_all(directory);

    const double p50 = results.Percentile(0.50);
    const double p99 = results.Percentile(0.99);
    const std::vector<double>& latencies = results.latenciesMs;
    const auto [minRss, maxRss] = std::minmax_element(
        rssSamplesKb.begin() + std::min<std::ptrdiff_t>(2, std::ssize(rssSamplesKb)),
        rssSamplesKb.end());
    std::cout << "clients: " << clients << (options["abuse"].as<bool>() ? " (with abusers)" : "")
              << (rate > 0
                      ? ", offered rate " + std::to_string(static_cast<long>(rate)) + " per second"
                      : ", closed loop")
              << ", service threads: " << options["service-threads"].as<int>() << ", " << elapsed
              << " s\n"
              << "requests: " << results.correct + results.wrong << " ("
              << static_cast<long>(static_cast<double>(results.correct + results.wrong) / elapsed)
              << " per second); correct " << results.correct << ", wrong " << results.wrong
              << ", connections lost " << results.lostConnections << "\n"
              << "latency ms (after a 1 s warm-up, " << latencies.size() << " requests): p50 "
              << p50 << ", p99 " << p99 << ", max " << (latencies.empty() ? 0.0 : latencies.back())
              << "\n"
              << "service memory kB: at start " << startRssKb << ", during the run "
              << (rssSamplesKb.size() > 2 ? *minRss : -1) << " to "
              << (rssSamplesKb.size() > 2 ? *maxRss : -1) << ", peak " << peakKb << "\n";
    if (options["abuse"].as<bool>()) {
        std::cout << "abusive connections opened: " << abuser.launched << "\n";
    }
    bool withinBudget = true;
    if (hoarders > 0) {
        const long allowedKb =
            startRssKb + ((budgetMb > 0 ? budgetMb : kDefaultBudgetMb) + 64) * 1024;
        withinBudget = peakKb <= allowedKb;
        std::cout << "hoarders: " << hoarders << ", closed by the service " << hoardersClosed
                  << " times; peak " << peakKb << " kB against at most " << allowedKb
                  << " kB (start + budget + 64 MiB)" << (withinBudget ? "" : ": OVER") << "\n";
    }
    std::cout << "service " << (alive ? "still running" : "DIED") << "\n";
    return alive && withinBudget && results.wrong == 0 && results.lostConnections == 0 &&
                   results.correct > 0
               ? 0
               : 1;
}
