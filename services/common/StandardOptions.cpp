#include "StandardOptions.h"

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

}  // namespace quorvane::services
