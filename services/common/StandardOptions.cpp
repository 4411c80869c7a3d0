#include "StandardOptions.h"

#include <fstream>
#include <iostream>

#include "BuildSettings.h"

namespace quorvane::services {

std::optional<int> AnswerStandardOptions(int argc, char** argv, std::string_view program,
                                         std::string_view usage) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h") {
            std::cout << usage << std::flush;
            return std::cout ? 0 : 1;
        }
        if (argument == "--version") {
            std::cout << program << ' ' << settings::kProgramVersion << std::endl;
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
    std::ifstream file(path);
    if (!file) {
        throw po::error("cannot read the configuration file " + path);
    }
    try {
        po::store(po::parse_config_file(file, described), options);
    } catch (const po::error& failure) {
        throw po::error(path + ": " + failure.what());
    }
}

}  // namespace quorvane::services
