// update-service: the reference version service.
//   update-service --newest N --note TEXT [--listen ADDR] [--port N] [--http ADDR:PORT]
//                  [--config FILE]
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/program_options.hpp>
#include <iostream>
#include <sstream>

#include "StandardOptions.h"
#include "StatusListener.h"
#include "UpdateServer.h"
#include "text/GbkCodec.h"

namespace po = boost::program_options;

// Returns 2 for bad options, 1 when an address cannot be listened on, and 0 after a signal has
// ended the service; --help and --version give their own status. The options are read and checked
// before any socket is opened.
int main(int argc, char** argv) {
    po::options_description described("options");
    // The port is read as a long long so that CheckRanges() sees -1 or 70000 as typed, and its
    // default comes from UpdateServerOptions so that it is set in one place.
    described.add_options()("newest", po::value<int>()->required(), "newest version number")(
        "note", po::value<std::string>()->required(), "release note (UTF-8; sent as GBK)")(
        "listen", po::value<std::string>()->default_value("127.0.0.1"), "address to listen on")(
        "port",
        po::value<long long>()->default_value(quorvane::services::UpdateServerOptions{}.port),
        "port to listen on (0: any free port)")(
        "http", po::value<std::string>(),
        "also answer HTTP on ADDRESS:PORT: /health (200 once listening) and /metrics "
        "(Prometheus text)");
    // Kept apart from `described`, the set a file is checked against, so --config works on the
    // command line but is an unknown option inside a file.
    po::options_description onCommandLine;
    onCommandLine.add_options()("config", po::value<std::string>(),
                                "read options from this file (name = value lines); the "
                                "command line wins");
    po::options_description all;
    all.add(described).add(onCommandLine);
    constexpr const char* kUsageText =
        "usage: update-service --newest N --note TEXT [--listen ADDR] [--port N]\n"
        "                      [--http ADDR:PORT] [--config FILE]\n";
    std::ostringstream usage;
    usage << kUsageText << described << onCommandLine;
    // Comes before parsing, since --newest and --note are required and --help alone would
    // otherwise fail in notify().
    if (const std::optional<int> status =
            quorvane::services::AnswerStandardOptions(argc, argv, "update-service", usage.str())) {
        return *status;
    }
    po::variables_map options;
    try {
        // The order matters: the command line is stored first so that it wins over the file, and
        // notify() checks the required options after both, so either source may supply them.
        po::store(po::parse_command_line(argc, argv, all), options);
        quorvane::services::StoreConfigFile(options, described);
        po::notify(options);
        quorvane::services::CheckRanges(options, {{"port", 0, 65535}});
    } catch (const po::error& failure) {
        std::cerr << "update-service: " << failure.what()
                  << " (update-service --help lists the options)\n";
        return 2;
    }
    std::optional<std::pair<std::string, unsigned short>> httpAddress;
    // "http" has no default, so count() tells whether it was given; without it no HTTP listener is
    // made.
    if (options.count("http")) {
        httpAddress = quorvane::services::ParseListenAddress(options["http"].as<std::string>());
        if (!httpAddress) {
            std::cerr << "update-service: --http takes ADDRESS:PORT, e.g. 127.0.0.1:20191\n";
            return 2;
        }
    }
    quorvane::services::UpdateServerOptions serverOptions;
    serverOptions.listenAddress = options["listen"].as<std::string>();
    // The cast loses nothing, as CheckRanges() has held the port to 0 to 65535.
    serverOptions.port = static_cast<unsigned short>(options["port"].as<long long>());
    serverOptions.newestVersion = options["newest"].as<int>();
    serverOptions.releaseNote = quorvane::text::Utf8ToGbk(options["note"].as<std::string>());

    // Declared outside the try block, so it outlives the server and the signal set that are built
    // on it.
    boost::asio::io_context io;
    try {
        // Declared before `http`, so that on the way out the HTTP thread is joined before the
        // server its metrics callback reads is destroyed.
        quorvane::services::UpdateServer server(io, serverOptions);
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        signals.async_wait([&](boost::system::error_code, int) { io.stop(); });
        std::optional<quorvane::services::StatusListener> http;
        if (httpAddress) {
            // Has its own handler so that the message names the HTTP address; the outer one would
            // blame the update service's.
            try {
                // The values follow the order of the struct's members: address, port, health,
                // metrics, report, program. The empty report means standard error.
                http.emplace(quorvane::services::StatusListenerOptions{
                    httpAddress->first,
                    httpAddress->second,
                    [] {
                        // Needs no check: the server was listening before this listener was made.
                        return quorvane::services::HealthReport{true, "serving\n"};
                    },
                    [&server] {
                        // Runs on the HTTP listener's thread while io.run() occupies the main one,
                        // so it may use only what is allowed from another thread, as
                        // WriteMetrics() is.
                        quorvane::services::MetricsText page;
                        server.WriteMetrics(page);
                        return page.Text();
                    },
                    {},
                    "update-service"});
            } catch (const boost::system::system_error& failure) {
                std::cerr << "update-service: cannot listen for HTTP on " << httpAddress->first
                          << ":" << httpAddress->second << ": " << failure.code().message() << "\n";
                return 1;
            }
            std::cerr << "update-service: health and metrics on http://" << httpAddress->first
                      << ":" << http->Port() << "/" << std::endl;
        }
        std::cerr << "update-service: newest version " << serverOptions.newestVersion
                  << ", listening on " << serverOptions.listenAddress << ":" << server.Port()
                  << std::endl;
        // Blocks until SIGINT or SIGTERM stops the context; the pending accept and signal wait
        // keep it from running out of work.
        io.run();
    } catch (const boost::system::system_error& failure) {
        std::cerr << "update-service: cannot listen on " << serverOptions.listenAddress << ":"
                  << serverOptions.port << ": " << failure.code().message() << "\n";
        return 1;
    }
    return 0;
}
