// answer-service: the reference answer service and its bank tools.
//   answer-service serve  --bank FILE [--listen ADDR] [--port N] [--http ADDR:PORT]
//                         [--socket PATH] [--idle-seconds N] [--max-frame-bytes N]
//                         [--max-connections N] [--max-buffered-bytes N] [--threads N]
//                         [--similar S|off]
//   answer-service import --bank FILE --tsv FILE
//   answer-service export --bank FILE
//   answer-service misses --bank FILE [--min-count N]
//   answer-service stats  --bank FILE [--days N]
//   each with --config FILE: options as name = value lines, under the command line's
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/program_options.hpp>
#include <cmath>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <sstream>
#include <thread>
#include <vector>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "AnswerIndex.h"
#include "AnswerServer.h"
#include "AnswerServiceStatus.h"
#include "BankReloader.h"
#include "BankStore.h"
#include "BankTsv.h"
#include "BuildConstants.h"
#include "DescriptorLimit.h"
#include "LiveBank.h"
#include "PostgresBankStore.h"
#include "StandardOptions.h"
#include "StatusListener.h"
#include "UsageLog.h"
#include "text/GbkCodec.h"

namespace po = boost::program_options;
using namespace quorvane::services;
using quorvane::Expected;

namespace {

constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: answer-service serve  --bank FILE [--listen ADDR] [--port N] [--http ADDR:PORT]\n"
    "                             [--socket PATH] [--idle-seconds N] [--max-frame-bytes N]\n"
    "                             [--max-connections N] [--max-buffered-bytes N] [--threads N]\n"
    "                             [--similar S|off]\n"
    "       answer-service import --bank FILE --tsv FILE\n"
    "       answer-service export --bank FILE\n"
    "       answer-service misses --bank FILE [--min-count N]\n"
    "       answer-service stats  --bank FILE [--days N]\n"
    "Any command also takes --config FILE, whose name = value lines give options\n"
    "the command line does not.\n";

constexpr long long kGiB = 1024LL * 1024 * 1024;
const std::vector<NumberRange> kRanges = {
    {"port", 0, 65535},
    {"idle-seconds", 1, 24 * 3600},
    {"max-frame-bytes", 1024, kGiB},
    {"max-connections", 1, 1000000},
    {"max-buffered-bytes", 1024 * 1024, 64 * kGiB},
    {"threads", 1, 1024},
    {"min-count", 1, std::numeric_limits<std::int32_t>::max()},
    {"days", 1, 100 * 366},
};

// Every entry of an existing bank, or nothing after saying why.
std::optional<std::vector<BankEntry>> ReadBank(const std::string& path) {
    Expected<std::vector<BankEntry>> entries =
        OpenBankStore(path, BankAccess::ReadOnly).and_then([](std::unique_ptr<BankStore>&& bank) {
            return bank->All();
        });
    if (!entries) {
        std::cerr << "answer-service: " << entries.error() << "\n";
        return std::nullopt;
    }
    return std::move(*entries);
}

// Clients' unfinished frames are large buffers that come and go. glibc would
// raise its mmap threshold after the first one is freed and then carve them
// out of the heap, where freed memory is not given back and fragments: the
// process would grow well past the budget for buffered bytes. A fixed
// threshold keeps every such buffer its own mapping, returned on release.
void ReturnLargeBuffersToTheSystem() {
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

// The bank as read is freed once the index is built: tens of megabytes in
// small pieces that glibc would otherwise keep for the process.
void GiveFreedMemoryBack() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

// --similar: a threshold in (0, 1], or "off".
std::optional<std::optional<double>> NearThreshold(const std::string& text) {
    if (text == "off") {
        return std::optional<double>();
    }
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        if (used == text.size() && value > 0 && value <= 1) {
            return std::optional<double>(value);
        }
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

std::string ThresholdText(double threshold) {
    char text[16];
    std::snprintf(text, sizeof text, "%.2f", threshold);
    return text;
}

AnswerServerOptions ServerOptions(const po::variables_map& options) {
    AnswerServerOptions server;
    server.listenAddress = options["listen"].as<std::string>();
    server.port = static_cast<unsigned short>(options["port"].as<long long>());
    if (options.count("socket")) {
        server.socketPath = options["socket"].as<std::string>();
    }
    server.idleTimeout = std::chrono::seconds(options["idle-seconds"].as<long long>());
    server.maxFrameBytes = static_cast<std::size_t>(options["max-frame-bytes"].as<long long>());
    server.maxConnections = static_cast<std::size_t>(options["max-connections"].as<long long>());
    server.maxBufferedBytes =
        static_cast<std::size_t>(options["max-buffered-bytes"].as<long long>());
    server.cipherKey = std::string(quorvane::build::kCipherKey);
    return server;
}

// /health and /metrics at `address`, telling what `status` says; nothing
// after saying why it cannot listen there.
std::unique_ptr<StatusListener> ListenForStatus(
    const std::pair<std::string, unsigned short>& address, AnswerServiceStatus& status) {
    try {
        auto listener = std::make_unique<StatusListener>(
            StatusListenerOptions{address.first,
                                  address.second,
                                  [&status] { return status.Health(); },
                                  [&status] { return status.Metrics(); },
                                  {},
                                  "answer-service"});
        std::cerr << "answer-service: health and metrics on http://" << address.first << ":"
                  << listener->Port() << "/" << std::endl;
        return listener;
    } catch (const boost::system::system_error& failure) {
        std::cerr << "answer-service: cannot listen for HTTP on " << address.first << ":"
                  << address.second << ": " << failure.code().message() << "\n";
        return nullptr;
    }
}

// The bank as served, read at once, or once the database answers when it is
// down: the wait is told once, on standard error and on /health, and ends
// early on SIGTERM or SIGINT (`stopped`). Runs `io` meanwhile for the signals.
Expected<ServedBank> ReadBankWaitingForTheDatabase(const std::string& address,
                                                   boost::asio::io_context& io, const bool& stopped,
                                                   AnswerServiceStatus& status) {
    Expected<ServedBank> served = ReadServedBank(address);
    if (served || !IsDatabaseUri(address) || !DatabaseUnreachable(address)) {
        return served;
    }
    std::cerr << "answer-service: waiting for the database, trying again with a growing pause "
                 "(up to 10 s): "
              << served.error() << std::endl;
    status.Waiting("waiting for the database: " + served.error());
    std::chrono::milliseconds pause(500);
    while (!served && !stopped) {
        io.run_for(pause);
        if (stopped) {
            break;
        }
        served = ReadServedBank(address);
        if (!served && !DatabaseUnreachable(address)) {
            break;  // reachable, but refusing for another reason: told by the caller
        }
        pause = std::min<std::chrono::milliseconds>(2 * pause, std::chrono::seconds(10));
    }
    if (served) {
        std::cerr << "answer-service: the database answers" << std::endl;
    }
    return served;
}

int Serve(const po::variables_map& options) {
    ReturnLargeBuffersToTheSystem();
    // The signals are caught before the slow work: a reload asked for while
    // the bank is still loading (systemctl reload just after a start) would
    // otherwise end the service. What arrives meanwhile waits for the loop.
    boost::asio::io_context io;
    boost::asio::signal_set stops(io, SIGINT, SIGTERM);
    boost::asio::signal_set hangups(io, SIGHUP);

    const std::string bankPath = options["bank"].as<std::string>();
    const std::optional<std::optional<double>> nearThreshold =
        NearThreshold(options["similar"].as<std::string>());
    if (!nearThreshold) {
        std::cerr << "answer-service: --similar takes a number above 0 and at most 1, or off\n";
        return kUsage;
    }
    std::optional<std::pair<std::string, unsigned short>> httpAddress;
    if (options.count("http")) {
        httpAddress = ParseListenAddress(options["http"].as<std::string>());
        if (!httpAddress) {
            std::cerr << "answer-service: --http takes ADDRESS:PORT, e.g. 127.0.0.1:20181\n";
            return kUsage;
        }
    }
    const AnswerServerOptions serverOptions = ServerOptions(options);
    if (const std::optional<std::string> shortOf =
            DescriptorShortfall(serverOptions.maxConnections)) {
        std::cerr << "answer-service: " << *shortOf << std::endl;
    }

    // Up first, so that a front's health check sees the start (503) rather
    // than nothing.
    AnswerServiceStatus status;
    std::unique_ptr<StatusListener> http;
    if (httpAddress) {
        http = ListenForStatus(*httpAddress, status);
        if (!http) {
            return kFailed;
        }
    }

    // SIGTERM or SIGINT before the bank is read stops at once; once serving,
    // it drains: no new connection, the requests in hand finished (5 s at
    // most), then the stop. A second one stops at once.
    bool stopped = false;
    AnswerServer* serving = nullptr;
    stops.async_wait([&](boost::system::error_code error, int) {
        if (error) {
            return;
        }
        stopped = true;
        if (serving == nullptr) {
            io.stop();
            return;
        }
        std::cerr << "answer-service: stopping: no new connections; finishing the requests "
                     "in hand"
                  << std::endl;
        status.Draining();
        serving->Drain(std::chrono::seconds(5), [&io] { io.stop(); });
        stops.async_wait([&io](boost::system::error_code, int) { io.stop(); });
    });

    Expected<ServedBank> served = ReadBankWaitingForTheDatabase(bankPath, io, stopped, status);
    if (stopped) {
        return 0;
    }
    if (!served) {
        std::cerr << "answer-service: " << served.error() << "\n";
        return kFailed;
    }
    io.restart();  // a wait may have stopped it
    Expected<std::unique_ptr<UsageLog>> opened = UsageLog::Open(bankPath, UsageLogOptions{});
    std::unique_ptr<UsageLog> usage;
    if (opened) {
        usage = std::move(*opened);
    } else {
        std::cerr << "answer-service: unanswered questions and use will not be recorded: "
                  << opened.error() << std::endl;
    }
    auto first = std::make_shared<const AnswerIndex>(served->entries, *nearThreshold);
    const std::size_t entryCount = served->entries.size();
    const std::size_t questionCount = first->QuestionCount();
    served->entries = {};  // the index holds what it needs
    GiveFreedMemoryBack();
    LiveBank bank(std::move(first), usage.get());
    // A check is a stat() and a pragma, or a look at the notifications
    // already received: cheap enough ten times a second, which leaves most of
    // a second for reading a changed bank and building its index.
    BankReloader reloader(std::move(*served), *nearThreshold, bank, std::chrono::milliseconds(100));

    try {
        AnswerServer server(io, bank, serverOptions);
        serving = &server;
        status.Serving(server, bank, reloader, usage.get());
        // SIGHUP reloads the bank.
        std::function<void(boost::system::error_code, int)> onHangup =
            [&](boost::system::error_code error, int) {
                if (!error) {
                    reloader.RequestReload();
                    hangups.async_wait(onHangup);
                }
            };
        hangups.async_wait(onHangup);
        std::cerr << "answer-service: " << entryCount << " answers to " << questionCount
                  << " questions, near matches "
                  << (*nearThreshold ? "from similarity " + ThresholdText(**nearThreshold)
                                     : std::string("off"))
                  << ", listening on " << serverOptions.listenAddress << ":" << server.Port()
                  << std::endl;
        const auto threads = static_cast<unsigned>(options["threads"].as<long long>());
        std::vector<std::thread> workers;
        for (unsigned i = 1; i < threads; ++i) {
            workers.emplace_back([&io] { io.run(); });
        }
        io.run();
        for (std::thread& worker : workers) {
            worker.join();
        }
        status.Stopped();
    } catch (const AnswerServer::SocketPathError& failure) {
        status.Stopped();
        std::cerr << "answer-service: cannot listen on the socket " << serverOptions.socketPath
                  << ": " << failure.code().message() << "\n";
        return kFailed;
    } catch (const boost::system::system_error& failure) {
        status.Stopped();
        std::cerr << "answer-service: cannot listen on " << serverOptions.listenAddress << ":"
                  << serverOptions.port << ": " << failure.code().message() << "\n";
        return kFailed;
    }
    if (usage) {
        if (Expected<void> closed = usage->Close(); !closed) {
            std::cerr << "answer-service: " << closed.error() << std::endl;
            return kFailed;
        }
    }
    return 0;
}

int Import(const po::variables_map& options) {
    const std::string tsvPath = options["tsv"].as<std::string>();
    const Expected<TsvImport> read = ReadBankTsvFile(tsvPath);
    if (!read) {
        std::cerr << "answer-service: " << read.error() << "\n";
        return kFailed;
    }
    const TsvImport& imported = *read;
    if (!imported.rejected.empty()) {
        for (const RejectedLine& rejected : imported.rejected) {
            std::cerr << tsvPath << ":" << rejected.lineNumber << ": " << rejected.reason << "\n";
        }
        std::cerr << "answer-service: " << imported.rejected.size()
                  << " line(s) rejected; the bank is unchanged\n";
        return kFailed;
    }
    const Expected<void> added =
        OpenBankStore(options["bank"].as<std::string>(), BankAccess::Create)
            .and_then([&imported](std::unique_ptr<BankStore>&& bank) {
                return bank->Add(imported.entries);
            });
    if (!added) {
        std::cerr << "answer-service: " << added.error() << "; the bank is unchanged\n";
        return kFailed;
    }
    std::cerr << "answer-service: imported " << imported.entries.size() << " answers";
    if (imported.withoutAnswer > 0) {
        std::cerr << "; skipped " << imported.withoutAnswer << " line(s) without an answer";
    }
    std::cerr << "\n";
    return 0;
}

// The recorded misses as question<TAB><TAB>count lines, for filling in the
// answers and importing the file back.
int Misses(const po::variables_map& options) {
    const Expected<std::vector<MissRecord>> misses =
        OpenBankStore(options["bank"].as<std::string>(), BankAccess::ReadOnly)
            .and_then([&](std::unique_ptr<BankStore>&& bank) {
                return bank->Misses(options["min-count"].as<long long>());
            });
    if (!misses) {
        std::cerr << "answer-service: " << misses.error() << "\n";
        return kFailed;
    }
    for (const MissRecord& miss : *misses) {
        std::cout << quorvane::text::GbkToUtf8(miss.question) << "\t\t" << miss.count << "\n";
    }
    return std::cout.flush() ? 0 : kFailed;
}

int Stats(const po::variables_map& options) {
    const Expected<std::vector<std::pair<std::string, DailyUsage>>> usage =
        OpenBankStore(options["bank"].as<std::string>(), BankAccess::ReadOnly)
            .and_then([&](std::unique_ptr<BankStore>&& bank) {
                return bank->Usage(UsageLog::DayOf(std::chrono::system_clock::now()),
                                   static_cast<int>(options["days"].as<long long>()));
            });
    if (!usage) {
        std::cerr << "answer-service: " << usage.error() << "\n";
        return kFailed;
    }
    std::cout << "day\trequests\tquestions\texact\tnear\tmisses\tmachines\n";
    for (const auto& [day, counts] : *usage) {
        std::cout << day << '\t' << counts.requests << '\t' << counts.questions << '\t'
                  << counts.exact << '\t' << counts.near << '\t' << counts.misses << '\t'
                  << std::llround(MachineCount::FromBytes(counts.machineSketch).Estimate()) << "\n";
    }
    return std::cout.flush() ? 0 : kFailed;
}

int Export(const po::variables_map& options) {
    const std::optional<std::vector<BankEntry>> entries =
        ReadBank(options["bank"].as<std::string>());
    if (!entries) {
        return kFailed;
    }
    WriteBankTsv(*entries, std::cout);
    return std::cout.flush() ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
    po::options_description described("options");
    described.add_options()(
        "bank", po::value<std::string>(),
        "the question bank: a SQLite file, or a PostgreSQL database as a libpq URI "
        "(postgresql://[user@]host[:port]/database; libpq's environment variables and service "
        "file fill in the rest)")("tsv", po::value<std::string>(),
                                  "UTF-8 file of question<TAB>answer lines (import)")(
        "listen", po::value<std::string>()->default_value("127.0.0.1"), "address to listen on")(
        "port", po::value<long long>()->default_value(AnswerServerOptions{}.port),
        "port to listen on (0: any free port)")(
        "http", po::value<std::string>(),
        "serve: also answer HTTP on ADDRESS:PORT: /health (200 serving, 503 starting or "
        "draining) and /metrics (Prometheus text)")(
        "socket", po::value<std::string>(),
        "serve: also answer on the Unix-domain socket PATH, for a front on the same machine")(
        "idle-seconds", po::value<long long>()->default_value(60),
        "close a silent connection after this")(
        "max-frame-bytes",
        po::value<long long>()->default_value(
            static_cast<long long>(AnswerServerOptions{}.maxFrameBytes)),
        "longest frame accepted")("max-connections",
                                  po::value<long long>()->default_value(
                                      static_cast<long long>(AnswerServerOptions{}.maxConnections)),
                                  "connections beyond this are refused")(
        "max-buffered-bytes",
        po::value<long long>()->default_value(
            static_cast<long long>(AnswerServerOptions{}.maxBufferedBytes)),
        "bytes all clients' unfinished requests and unsent replies may hold; beyond it the "
        "connections holding longest are closed")(
        "threads",
        po::value<long long>()->default_value(std::max(1U, std::thread::hardware_concurrency())),
        "worker threads")(
        "similar", po::value<std::string>()->default_value("0.90"),
        "answer a question the bank lacks from the most similar bank question at or above this "
        "similarity (0 to 1), marked 【相似题】; off: exact questions only")(
        "min-count", po::value<long long>()->default_value(1),
        "misses: only questions asked at least this often")(
        "days", po::value<long long>()->default_value(30),
        "stats: this many days up to today (UTC)");
    po::options_description onCommandLine;
    onCommandLine.add_options()("config", po::value<std::string>(),
                                "read options from this file (name = value lines); the "
                                "command line wins");
    po::options_description hidden;
    hidden.add_options()("command", po::value<std::string>());
    po::options_description all;
    all.add(described).add(onCommandLine).add(hidden);
    po::positional_options_description positional;
    positional.add("command", 1);

    std::ostringstream usage;
    usage << kUsageText << described << onCommandLine;
    if (const std::optional<int> status =
            AnswerStandardOptions(argc, argv, "answer-service", usage.str())) {
        return *status;
    }
    po::variables_map options;
    try {
        po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(),
                  options);
        StoreConfigFile(options, described);
        po::notify(options);
        CheckRanges(options, kRanges);
    } catch (const po::error& failure) {
        std::cerr << "answer-service: " << failure.what()
                  << " (answer-service --help lists the options)\n";
        return kUsage;
    }
    const std::string command =
        options.count("command") ? options["command"].as<std::string>() : "";
    const bool needsTsv = command == "import";
    const std::map<std::string, int (*)(const po::variables_map&)> commands = {{"serve", Serve},
                                                                               {"import", Import},
                                                                               {"export", Export},
                                                                               {"misses", Misses},
                                                                               {"stats", Stats}};
    const auto run = commands.find(command);
    if (run == commands.end() || !options.count("bank") || (needsTsv && !options.count("tsv"))) {
        std::cerr << kUsageText << described;
        return kUsage;
    }
    if (const std::string bank = options["bank"].as<std::string>(); IsDatabaseUri(bank)) {
        if (const std::optional<std::string> malformed = MalformedDatabaseUri(bank)) {
            std::cerr << "answer-service: --bank: " << *malformed << "\n";
            return kUsage;
        }
    }
    return run->second(options);
}
