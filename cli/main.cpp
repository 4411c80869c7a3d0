// quorvane-cli: the exam road and the payload cipher from the command line.
//   quorvane-cli ask --page FILE [--markup FILE] [--host ADDR] [--port N] [--timeout SECONDS]
//   quorvane-cli questions --page FILE
//   quorvane-cli encrypt|decrypt [--mode stream|block] [--key TEXT]
#include <boost/program_options.hpp>
#include <iostream>
#include <iterator>

#include "AskCommand.h"
#include "BuildConstants.h"
#include "PageFile.h"
#include "answer/PayloadCipher.h"
#include "text/GbkCodec.h"

namespace po = boost::program_options;
using namespace quorvane;

namespace {

// The 9 is plain text here, while RunAsk compares with ExamFlow::kMinimumQuestions; the statuses
// likewise mirror cli::ExitStatus. A change there needs one here.
constexpr const char* kUsage =
    "usage: quorvane-cli ask --page FILE [--markup FILE] [--host ADDR] [--port N] [--timeout "
    "SECONDS]\n"
    "       quorvane-cli questions --page FILE\n"
    "       quorvane-cli encrypt|decrypt [--mode stream|block] [--key TEXT]\n"
    "\n"
    "ask        reads a page's visible text (UTF-8), asks the answer service as the program does\n"
    "           and prints each question with its answers. Exit status: 0 done, 2 bad arguments\n"
    "           or unreadable file, 3 no connection, 4 no reply in time, 5 fewer than 9 "
    "questions.\n"
    "questions  prints the page's questions cleaned as the program sends them, one a line.\n"
    "encrypt, decrypt\n"
    "           the payload cipher from standard input to standard output (raw bytes);\n"
    "           the mode defaults to stream (as the answer exchange uses it), the key to the "
    "build's.\n";

bool Parse(int argc, char** argv, const po::options_description& described,
           po::variables_map& options) {
    try {
        // The parser skips its first element as a program name. Shifting by one puts the command
        // word there, so for ask --page FILE it sees just --page FILE.
        po::store(po::command_line_parser(argc - 1, argv + 1).options(described).run(), options);
        // Required options are checked here, not in store, so this must stay inside the try for a
        // missing --page to end in the usage text.
        po::notify(options);
        return true;
    } catch (const po::error& failure) {
        std::cerr << "quorvane-cli: " << failure.what() << "\n" << kUsage;
        return false;
    }
}

std::optional<std::string> ReadPage(const std::string& path) {
    std::optional<std::string> content = cli::ReadWholeFile(path);
    if (!content) {
        std::cerr << "quorvane-cli: cannot read " << path << "\n";
    }
    return content;
}

int Ask(int argc, char** argv) {
    po::options_description described;
    described.add_options()("page", po::value<std::string>()->required())("markup",
                                                                          po::value<std::string>())(
        "host", po::value<std::string>()->default_value(std::string(build::kAnswerServiceAddress)))(
        "port", po::value<int>()->default_value(build::kAnswerServicePort))(
        "timeout", po::value<double>()->default_value(10.0));
    po::variables_map options;
    if (!Parse(argc, argv, described, options)) {
        return cli::kBadArguments;
    }
    const double timeout = options["timeout"].as<double>();
    // The negated range also rejects NaN, for which both comparisons are false. The upper bound
    // keeps the conversion to milliseconds below far from overflow.
    if (!(timeout > 0 && timeout < 86400)) {
        std::cerr << "quorvane-cli: --timeout must be a number of seconds above 0\n";
        return cli::kBadArguments;
    }
    const std::optional<std::string> page = ReadPage(options["page"].as<std::string>());
    if (!page) {
        return cli::kBadArguments;
    }
    cli::AskOptions ask;
    ask.pageText = cli::PageTextFromUtf8(*page);
    if (options.count("markup")) {
        const std::optional<std::string> markup = ReadPage(options["markup"].as<std::string>());
        if (!markup) {
            return cli::kBadArguments;
        }
        // Markup is converted but keeps its own line ends, unlike the page text. Without --markup
        // the field stays unset and RunAsk uses an empty string.
        ask.markup = text::Utf8ToGbk(*markup);
    }
    ask.host = options["host"].as<std::string>();
    ask.port = options["port"].as<int>();
    // The cast truncates to whole milliseconds: 2.5 gives 2500, 0.0015 gives 1.
    ask.timeout = std::chrono::milliseconds(static_cast<long long>(timeout * 1000));
    ask.cipherKey = std::string(build::kCipherKey);
    return cli::RunAsk(ask, std::cout, std::cerr);
}

// Prepares the page text just as Ask does, so both extract from the same text.
int Questions(int argc, char** argv) {
    po::options_description described;
    described.add_options()("page", po::value<std::string>()->required());
    po::variables_map options;
    if (!Parse(argc, argv, described, options)) {
        return cli::kBadArguments;
    }
    const std::optional<std::string> page = ReadPage(options["page"].as<std::string>());
    if (!page) {
        return cli::kBadArguments;
    }
    return cli::RunQuestions(cli::PageTextFromUtf8(*page), std::cout);
}

int Cipher(int argc, char** argv, bool encrypt) {
    po::options_description described;
    described.add_options()("mode", po::value<std::string>()->default_value("stream"))(
        "key", po::value<std::string>()->default_value(std::string(build::kCipherKey)));
    po::variables_map options;
    if (!Parse(argc, argv, described, options)) {
        return cli::kBadArguments;
    }
    const std::string modeName = options["mode"].as<std::string>();
    // Checked before standard input is read, so a wrong mode fails at once instead of waiting for
    // input; past this point anything but stream means block.
    if (modeName != "stream" && modeName != "block") {
        std::cerr << "quorvane-cli: --mode must be stream or block\n";
        return cli::kBadArguments;
    }
    const answer::CipherMode mode =
        modeName == "stream" ? answer::CipherMode::Stream : answer::CipherMode::Block;
    // The extra parentheses keep this from being parsed as a function declaration. Stream buffer
    // iterators keep whitespace and NUL bytes, which raw cipher text may hold.
    const std::string input((std::istreambuf_iterator<char>(std::cin)),
                            std::istreambuf_iterator<char>());
    const std::string key = options["key"].as<std::string>();
    if (input.empty()) {
        return std::cout.flush() ? 0 : 1;  // nothing in, nothing out, in either direction
    }
    // Wrapping the plain string from encrypt gives both branches one type, so the single check
    // below serves both.
    const Expected<std::string> output =
        encrypt ? Expected<std::string>(answer::PayloadCipher::encrypt(input, key, mode))
                : answer::PayloadCipher::Decipher(input, key, mode);
    if (!output) {
        std::cerr << "quorvane-cli: cannot decipher: " << output.error() << "\n";
        return 1;
    }
    // Written by length with no line end added, since the bytes may include NUL and must pass
    // unchanged into the opposite command.
    std::cout.write(output->data(), static_cast<std::streamsize>(output->size()));
    // Output is buffered, so a full disk may show only at the flush; its result decides the
    // status.
    return std::cout.flush() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    // With no arguments the command is empty, matches nothing below and ends in the usage text
    // with kBadArguments.
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "ask") {
        return Ask(argc, argv);
    }
    if (command == "questions") {
        return Questions(argc, argv);
    }
    if (command == "encrypt" || command == "decrypt") {
        return Cipher(argc, argv, command == "encrypt");
    }
    // Help that was asked for goes to standard output with status 0; the same text after an
    // unknown command goes to standard error.
    if (command == "--help" || command == "-h" || command == "help") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "quorvane-cli " << build::kProgramVersion << "\n";
        return 0;
    }
    std::cerr << kUsage;
    return cli::kBadArguments;
}
