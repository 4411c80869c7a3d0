// admin-service: the operator's web console over a question bank.
//   admin-service serve --bank LOCATION [--listen ADDR] [--port N]
//                       [--tls-cert FILE --tls-key FILE | --insecure-http] [--config FILE]
//   admin-service add-user NAME --bank LOCATION
#include <termios.h>
#include <unistd.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/program_options.hpp>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

#include "BankStore.h"
#include "Console.h"
#include "ConsoleServer.h"
#include "Passwords.h"
#include "ServerTls.h"
#include "StandardOptions.h"

namespace po = boost::program_options;
using quorvane::Expected;
using namespace quorvane::services;

namespace {

// Every message of this program starts with this name and goes to standard error, so nothing is
// written to standard output by the code here.
constexpr const char* kProgram = "admin-service";
constexpr const char* kUsageText =
    "usage: admin-service serve --bank LOCATION [--listen ADDR] [--port N]\n"
    "                           [--tls-cert FILE --tls-key FILE | --insecure-http]\n"
    "                           [--config FILE]\n"
    "       admin-service add-user NAME --bank LOCATION\n"
    "LOCATION is a bank file (SQLite) or a postgresql:// URI. add-user asks for the password\n"
    "on the terminal, or reads its first line from standard input; an existing operator\n"
    "gets the new password.\n";
// Both limits are inclusive and count bytes, not characters: in UTF-8 a letter outside ASCII takes
// two or more bytes, so a password of ten bytes can have fewer than ten letters.
constexpr std::size_t kShortestPassword = 10;
constexpr std::size_t kLongestPassword = 1024;

// One line from the terminal without echo, or from standard input as it is.
std::optional<std::string> ReadSecretLine(const char* prompt) {
    const bool terminal = isatty(STDIN_FILENO) != 0;
    termios saved{};
    if (terminal) {
        std::cerr << prompt << std::flush;
        tcgetattr(STDIN_FILENO, &saved);
        // Only a copy is altered, so that `saved` can put back the exact settings found. Just ECHO
        // is cleared: the terminal still collects whole lines and backspace still works.
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    // The terminal is restored before the result of the read is looked at, so a failed read does
    // not leave echo off. The line break makes up for the Enter key, which was not echoed.
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
        std::cerr << "\n";
    }
    if (!read) {
        return std::nullopt;
    }
    // getline takes the LF but leaves the CR of a CR LF line end, so a piped "secret12345\r"
    // becomes "secret12345". At most one CR is dropped.
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

// The bank is written only by the last step, SetOperator, so each earlier return leaves the
// operators as they were. Returns 2 for a bad name, 1 for any other failure and 0 when the
// password is stored.
int AddUser(const std::string& name, const std::string& bank) {
    if (!admin::IsOperatorName(name)) {
        std::cerr << kProgram
                  << ": an operator's name is 1 to 64 letters, digits, '.', '_' or '-'\n";
        return 2;
    }
    std::optional<std::string> password = ReadSecretLine("Password: ");
    // Only a terminal is asked twice; piped input gives one line and is taken at its word. If the
    // second read fails, `again` is nullopt, which is unequal to any password, and the command
    // stops.
    if (password && isatty(STDIN_FILENO) != 0) {
        const std::optional<std::string> again = ReadSecretLine("The same again: ");
        if (again != password) {
            std::cerr << kProgram << ": the two passwords differ; nothing was changed\n";
            return 1;
        }
    }
    // The test for a missing password must come first, as the other two dereference it. Input that
    // ends without a line is reported as a wrong length too.
    if (!password || password->size() < kShortestPassword || password->size() > kLongestPassword) {
        std::cerr << kProgram << ": the password must be " << kShortestPassword << " to "
                  << kLongestPassword << " bytes; nothing was changed\n";
        return 1;
    }
    // The bank is opened only once the name and the password have passed, so a typing mistake
    // never touches it.
    Expected<std::unique_ptr<BankStore>> store = OpenBankStore(bank, BankAccess::ReadWrite);
    if (!store) {
        std::cerr << kProgram << ": " << store.error() << "\n";
        return 1;
    }
    Expected<std::string> hash = admin::HashPassword(*password);
    if (!hash) {
        std::cerr << kProgram << ": " << hash.error() << "\n";
        return 1;
    }
    if (Expected<void> set = (*store)->SetOperator(name, *hash); !set) {
        std::cerr << kProgram << ": " << set.error() << "\n";
        return 1;
    }
    std::cerr << kProgram << ": " << name << " may sign in to the console of "
              << (*store)->Location() << "\n";
    return 0;
}

bool IsLoopback(const std::string& address) {
    boost::system::error_code invalid;
    const boost::asio::ip::address parsed = boost::asio::ip::make_address(address, invalid);
    return !invalid && parsed.is_loopback();
}

// Prepares everything that can fail before it listens: the certificate, the rule about plain HTTP,
// the bank and the chart script. The objects are declared in the order they depend on each other,
// so they are destroyed in the reverse order.
int Serve(const po::variables_map& options) {
    const std::string listen = options["listen"].as<std::string>();
    std::shared_ptr<boost::asio::ssl::context> tls;
    // The key is read without a check of its own because main has already refused a certificate
    // without a key, or a key without a certificate.
    if (options.count("tls-cert")) {
        Expected<std::shared_ptr<boost::asio::ssl::context>> loaded = admin::LoadServerTls(
            options["tls-cert"].as<std::string>(), options["tls-key"].as<std::string>());
        if (!loaded) {
            std::cerr << kProgram << ": " << loaded.error() << "\n";
            return 1;
        }
        tls = std::move(*loaded);
    } else if (!IsLoopback(listen) && !options["insecure-http"].as<bool>()) {
        std::cerr << kProgram << ": " << listen
                  << " is not a loopback address: passwords and sessions would cross the "
                     "network in the clear. Give --tls-cert and --tls-key, listen on 127.0.0.1 "
                     "behind a TLS proxy, or give --insecure-http to do it anyway\n";
        return 2;
    }
    Expected<std::unique_ptr<BankStore>> store =
        OpenBankStore(options["bank"].as<std::string>(), BankAccess::ReadWrite);
    if (!store) {
        std::cerr << kProgram << ": " << store.error() << "\n";
        return 1;
    }
    admin::ConsoleOptions consoleOptions;
    // Console adds the Secure attribute to its cookies by this flag. It follows the TLS of this
    // process alone, so behind a TLS proxy, where `tls` is null, it stays false.
    consoleOptions.secure = tls != nullptr;
    const std::string chartPath = options["chart-js"].as<std::string>();
    // A missing chart library does not stop the service: the script stays empty, and the console
    // then shows the table without a chart.
    if (std::ifstream chart(chartPath, std::ios::binary); chart) {
        consoleOptions.chartScript.assign(std::istreambuf_iterator<char>(chart), {});
    } else {
        std::cerr << kProgram << ": no chart on the overview: cannot read " << chartPath
                  << " (Debian's libjs-chart.js)\n";
    }
    // The console gets the store by reference. `store` is declared earlier and therefore outlives
    // it, which must stay so if these lines are moved.
    admin::Console console(**store, std::move(consoleOptions));
    boost::asio::io_context io;
    try {
        // The cast loses nothing, since CheckRanges has confined the port to 0 to 65535. The
        // option is read as a long long so that a value such as 70000 is seen and refused rather
        // than wrapped.
        admin::ConsoleServer server(
            io, console,
            {listen, static_cast<unsigned short>(options["port"].as<long long>()), {}, tls});
        boost::asio::signal_set signals(io, SIGINT, SIGTERM);
        // The handler captures `server` and `io` by reference; both stay alive because io.run()
        // blocks in this same scope. Once it has stopped them, run() returns and the program ends
        // with 0.
        signals.async_wait([&](boost::system::error_code, int) {
            server.Stop();
            io.stop();
        });
        std::cerr << kProgram << ": the console of " << (*store)->Location() << " is on "
                  << (tls ? "https" : "http") << "://"
                  << (listen.find(':') != std::string::npos ? "[" + listen + "]" : listen) << ":"
                  << server.Port() << "/" << std::endl;
        io.run();
    } catch (const boost::system::system_error& failure) {
        std::cerr << kProgram << ": cannot listen on " << listen << ": " << failure.what() << "\n";
        return 1;
    }
    return 0;
}

}  // namespace

// Options are kept in three groups: those for the command line and the config file, those for the
// command line only, and the hidden ones behind the bare words. All three are parsed, but the
// hidden group is left out of the usage text.
int main(int argc, char** argv) {
    po::options_description described("options");
    described.add_options()("bank", po::value<std::string>()->required(),
                            "the bank: a file (SQLite) or a postgresql:// URI")(
        "listen", po::value<std::string>()->default_value("127.0.0.1"), "address to listen on")(
        "port", po::value<long long>()->default_value(20180),
        "port to listen on (0: any free port)")(
        "tls-cert", po::value<std::string>(),
        "serve HTTPS with this PEM certificate chain (the console's own certificate first)")(
        "tls-key", po::value<std::string>(), "the certificate's PEM private key, unencrypted")(
        "insecure-http", po::bool_switch(), "serve plain HTTP on an address other than loopback")(
        "chart-js",
        po::value<std::string>()->default_value("/usr/share/javascript/chart.js/chart.min.js"),
        "the chart library (Chart.js 3) the overview draws with");
    po::options_description onCommandLine;
    onCommandLine.add_options()("config", po::value<std::string>(),
                                "read options from this file (name = value lines); the "
                                "command line wins");
    // Gives names to the bare words: "add-user alice" is stored as command=add-user and
    // name=alice. Each takes one word, so a third bare word is a parse error.
    po::options_description hidden;
    hidden.add_options()("command", po::value<std::string>())("name", po::value<std::string>());
    po::positional_options_description positional;
    positional.add("command", 1).add("name", 1);
    po::options_description all;
    all.add(described).add(onCommandLine).add(hidden);
    std::ostringstream usage;
    usage << kUsageText << described << onCommandLine;
    // Runs before the parsing below, where a missing --bank is an error, so that a question like
    // --help is answered without one.
    if (const std::optional<int> status =
            AnswerStandardOptions(argc, argv, kProgram, usage.str())) {
        return *status;
    }
    po::variables_map options;
    std::string command;
    try {
        // The order matters. po::store keeps a value that was already given, so the command line,
        // stored first, wins over the file; notify comes after both, so the required --bank may
        // stand in either.
        po::store(po::command_line_parser(argc, argv).options(all).positional(positional).run(),
                  options);
        StoreConfigFile(options, described);
        po::notify(options);
        CheckRanges(options, {{"port", 0, 65535}});
        command = options.count("command") ? options["command"].as<std::string>() : "";
        // The command is checked by hand because the parser accepts any first word, or none at
        // all.
        if (command != "serve" && command != "add-user") {
            throw po::error(command.empty() ? "no command given (serve or add-user)"
                                            : "unknown command " + command);
        }
        // Each count is 0 or 1, so they differ exactly when one of the two options was given
        // alone.
        if (options.count("tls-cert") != options.count("tls-key")) {
            throw po::error("--tls-cert and --tls-key go together");
        }
        if (options.count("tls-cert") && options["insecure-http"].as<bool>()) {
            throw po::error("--insecure-http and --tls-cert contradict each other");
        }
        // Both sides are truth values, and they must agree: add-user without a name fails, and so
        // does serve with one.
        if ((command == "add-user") != (options.count("name") != 0)) {
            throw po::error(command == "add-user" ? "add-user needs the operator's name"
                                                  : "serve takes no name");
        }
    } catch (const po::error& failure) {
        std::cerr << kProgram << ": " << failure.what() << " (" << kProgram
                  << " --help lists the options)\n";
        return 2;
    }
    if (command == "add-user") {
        return AddUser(options["name"].as<std::string>(), options["bank"].as<std::string>());
    }
    return Serve(options);
}
