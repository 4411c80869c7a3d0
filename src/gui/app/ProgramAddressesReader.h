#pragma once

#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "app/ProgramAddresses.h"

namespace quorvane::app {

// The settings the program runs with, and what was wrong on the way there.
struct ReadSettings {
    ProgramAddresses settings;
    // One line per problem (file and line or option, the value, what stays);
    // the program starts anyway and shows them.
    std::vector<std::string> problems;
    // Set when the command line was answered (--help, --version) or cannot
    // be used at all (an unknown option): the program ends with this status
    // after printing what it printed.
    std::optional<int> exitStatus;
};

// The name of the settings file, looked up as `quorvane/quorvane.conf` in
// the XDG configuration folders.
inline constexpr char kSettingsFileName[] = "quorvane/quorvane.conf";

// Builds the settings in rising order of precedence: the build's defaults,
// the system's files ($XDG_CONFIG_DIRS, /etc/xdg by default; the first named
// wins), the user's file ($XDG_CONFIG_HOME, ~/.config by default), then
// `arguments` (argv as QCoreApplication gives it, program name first):
// --answer-service HOST:PORT and the others of AddressKeys(). A malformed
// value anywhere leaves the value before it in force. Prints help, the
// version and command-line errors itself. Any thread; reads files.
ReadSettings ReadProgramAddresses(const QStringList& arguments);

}  // namespace quorvane::app
