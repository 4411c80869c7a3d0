#pragma once

#include <istream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BuildConstants.h"
#include "base/Expected.h"

namespace quorvane::app {

// An IPv4 address as text and a TCP port: where a service listens.
struct Endpoint {
    std::string address;
    int port = 0;
};

// Whom the program talks to and which pages it opens. The build's settings
// are the defaults; a settings file and the command line may change them at
// run time. The cipher key is not among them: it stays a build setting, as
// both ends of the exchange must hold the same one.
struct ProgramAddresses {
    Endpoint answerService{std::string(build::kAnswerServiceAddress), build::kAnswerServicePort};
    Endpoint versionService{std::string(build::kVersionServiceAddress), build::kVersionServicePort};
    std::string examHost{build::kExamHost};                 // host[:port] of the result page
    std::string searchEngine{build::kSearchEngineAddress};  // scheme://host[:port]
    std::string makerSite{build::kMakerSiteAddress};        // scheme://host[:port]
    std::string chatGroupLink{build::kChatGroupJoinLink};   // a whole http(s) link
    std::string administratorChatNumber{build::kAdministratorChatNumber};
    std::string administratorSiteName{build::kAdministratorSiteName};
};

// One setting: its name in the settings file and, as --name VALUE, on the
// command line; what its value looks like; and how a value is checked and
// stored. The table is the one list of run-time settings.
struct AddressKey {
    std::string_view name;
    std::string_view valueName;  // for the command line's help, e.g. "HOST:PORT"
    std::string_view help;
    // Stores `value` when it is well formed; otherwise leaves `settings`
    // unchanged and says what is wrong with the value.
    Expected<void> (*apply)(ProgramAddresses& settings, std::string_view value);
    // The value in use, written as it would be given.
    std::string (*current)(const ProgramAddresses& settings);
};

std::span<const AddressKey> AddressKeys();

// Sets the setting `name` from `value`. On failure `settings` is unchanged
// and the reason names the setting, the value and what stays in use, ready
// to show: `answer-service: "1.2.3:80" is not IPV4-ADDRESS:PORT; 127.0.0.1:20010 stays`.
Expected<void> ApplySetting(ProgramAddresses& settings, std::string_view name,
                            std::string_view value);

// A settings file in INI form: `name = value` lines, `#` or `;` comments,
// no sections. Every well-formed value is applied in order; each problem
// (a malformed file, an unknown name, a malformed value) becomes one
// message prefixed with `fileName`, and the rest of the file still counts.
// Gives the messages; none when all was well.
std::vector<std::string> ApplySettingsFile(ProgramAddresses& settings, std::istream& file,
                                           std::string_view fileName);

}  // namespace quorvane::app
