/*
 * Takes command lines through parsing, the merge of a configuration file and the range check, and
 * compares the message of the po::error thrown on the way, if there is one, with the expected
 * text. Refusal keeps these steps in one order for both tests, so a case is just arguments and a
 * message. The command line is stored before the file because a variables_map keeps the first
 * value given for an option and lets a later store replace only a default.
 */
#include <gtest/gtest.h>

#include <boost/program_options.hpp>
#include <fstream>

#include "StandardOptions.h"
#include "support/ScratchDir.h"

namespace quorvane::services {
namespace {

namespace po = boost::program_options;

po::options_description Described() {
    po::options_description described;
    // Read as long long, so that -1 and 65536 parse as numbers and reach CheckRanges, whose
    // message names the range.
    described.add_options()("port", po::value<long long>()->default_value(20010), "")(
        "idle-seconds", po::value<long long>()->default_value(60), "");
    return described;
}

// The reason a command line is refused, or "" when it is taken.
std::string Refusal(std::vector<std::string> arguments) {
    po::options_description described = Described();
    po::options_description all;
    // Declared for the command line alone: StoreConfigFile is handed `described`, which lacks it.
    all.add(described).add_options()("config", po::value<std::string>(), "");
    try {
        po::variables_map options;
        po::store(po::command_line_parser(arguments).options(all).run(), options);
        StoreConfigFile(options, described);
        po::notify(options);
        CheckRanges(options, {{"port", 0, 65535}, {"idle-seconds", 1, 86400}});
        return "";
    } catch (const po::error& failure) {
        return failure.what();
    }
}

TEST(StandardOptions, NumbersOutsideTheirRangeAreRefusedByName) {
    struct Case {
        std::vector<std::string> arguments;
        std::string refusal;
    };
    // Both ends of the port range are taken and their neighbours refused. 1e3 fails earlier, when
    // po::store converts it, so its message is the library's own.
    const Case cases[] = {
        {{"--port", "0"}, ""},
        {{"--port", "65535"}, ""},
        {{"--port", "-1"}, "--port takes a whole number from 0 to 65535, not -1"},
        {{"--port", "65536"}, "--port takes a whole number from 0 to 65535, not 65536"},
        {{"--idle-seconds", "0"}, "--idle-seconds takes a whole number from 1 to 86400, not 0"},
        {{"--idle-seconds", "-1"}, "--idle-seconds takes a whole number from 1 to 86400, not -1"},
        {{"--port", "1e3"}, "the argument ('1e3') for option '--port' is invalid"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Refusal(c.arguments), c.refusal) << c.arguments.back();
    }
}

TEST(StandardOptions, AConfigurationFileMustBeAFile) {
    test::ScratchDir scratch;
    const std::string folder = scratch.Path().string();
    EXPECT_EQ(Refusal({"--config", folder}),
              "cannot read the configuration file " + folder + ": it is a folder");
    const std::string file = (scratch.Path() / "service.conf").string();
    // The unnamed stream is closed at the end of this statement, so the text is on file before
    // Refusal reads it.
    std::ofstream(file) << "idle-seconds = 0\n";
    EXPECT_EQ(Refusal({"--config", file}),
              "--idle-seconds takes a whole number from 1 to 86400, not 0");
    EXPECT_EQ(Refusal({"--config", file, "--idle-seconds", "5"}), "") << "the command line wins";
}

}  // namespace
}  // namespace quorvane::services
