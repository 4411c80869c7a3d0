#pragma once

#include <boost/program_options.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane::services {

// The options every command answers wherever they stand: --help (or -h)
// prints `usage` on standard output, --version the program's name and
// release. Gives the exit status when one of them was answered, else nothing.
std::optional<int> AnswerStandardOptions(int argc, char** argv, std::string_view program,
                                         std::string_view usage);

// When `options` holds "config" (a path), stores the file's `name = value`
// lines (`#` comments; the names of `described`) beneath what is already
// there, so the command line wins over the file. A file that cannot be read
// (a folder, say) or names an unknown option throws boost::program_options::error, as a bad
// command line does; the caller still calls notify().
void StoreConfigFile(boost::program_options::variables_map& options,
                     const boost::program_options::options_description& described);

// A whole-number option and the values it takes. Numeric options are read
// as signed numbers so that "-1" is seen as what it is rather than wrapped
// round into a huge unsigned one.
struct NumberRange {
    std::string name;
    long long lowest;
    long long highest;
};

// Throws boost::program_options::error, as a bad command line does, naming
// the first option of `ranges` whose value lies outside its range, and the range.
void CheckRanges(const boost::program_options::variables_map& options,
                 const std::vector<NumberRange>& ranges);

}  // namespace quorvane::services
