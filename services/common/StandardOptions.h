#pragma once

#include <optional>
#include <string_view>

namespace quorvane::services {

// The options every command answers wherever they stand: --help (or -h)
// prints `usage` on standard output, --version the program's name and
// release. Gives the exit status when one of them was answered, else nothing.
std::optional<int> AnswerStandardOptions(int argc, char** argv, std::string_view program,
                                         std::string_view usage);

}  // namespace quorvane::services
