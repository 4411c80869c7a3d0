/*
 * Handles start-up options in three steps: answers help and version requests from the raw
 * arguments, merges a configuration file into the parsed options, and checks numeric ranges. The
 * last two share one variables_map, so the command line must be stored there first, and ranges
 * checked after the merge to cover the file's values. Both report bad input by throwing
 * program_options errors.
 */
#include "StandardOptions.h"

#include <filesystem>
#include <fstream>
#include <iostream>

#include "BuildConstants.h"

namespace quorvane::services {

// An empty result means neither option was found; a number is the exit code.
std::optional<int> AnswerStandardOptions(int argc, char** argv, std::string_view program,
                                         std::string_view usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            // Flushing first lets a failed write show in the stream state tested next.
            std::cout << usage << std::flush;
            return std::cout ? 0 : 1;
        }
        if (argument == "--version") {
            std::cout << program << ' ' << build::kProgramVersion << std::endl;
            return std::cout ? 0 : 1;
        }
    }
    return std::nullopt;
}

void StoreConfigFile(boost::program_options::variables_map& options,
                     const boost::program_options::options_description& described) {
    namespace po = boost::program_options;
    if (!options.count("config")) {
        return;
    }
    const std::string path = options["config"].as<std::string>();
    // With an error code, a missing path doesn't throw here but fails at the open below.
    std::error_code ignored;
    // A folder opens as a stream and reads as an empty file.
    if (std::filesystem::is_directory(path, ignored)) {
        throw po::error("cannot read the configuration file " + path + ": it is a folder");
    }
    std::ifstream file(path);
    if (!file) {
        throw po::error("cannot read the configuration file " + path);
    }
    try {
        // store() keeps values set earlier, except defaults: 8 from the command line outlasts 9 in
        // the file.
        po::store(po::parse_config_file(file, described), options);
    } catch (const po::error& failure) {
        throw po::error(path + ": " + failure.what());
    }
}

void CheckRanges(const boost::program_options::variables_map& options,
                 const std::vector<NumberRange>& ranges) {
    for (const NumberRange& range : ranges) {
        if (!options.count(range.name)) {
            continue;
        }
        // The option must be declared as long long, or as() throws. Both bounds are allowed: for 1
        // to 10, 10 passes and 11 throws.
        const long long value = options[range.name].as<long long>();
        if (value < range.lowest || value > range.highest) {
            throw boost::program_options::error(
                "--" + range.name + " takes a whole number from " + std::to_string(range.lowest) +
                " to " + std::to_string(range.highest) + ", not " + std::to_string(value));
        }
    }
}

}  // namespace quorvane::services
