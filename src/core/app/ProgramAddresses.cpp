/*
 * Checks and stores the run-time settings for the program's addresses, with one table that ties a
 * setting's name to the functions that write and show it. ApplySettingsFile parses a whole file,
 * then passes its values one by one to ApplySetting, which finds the table entry and calls its
 * apply function. The small checkers at the top build on each other, from numbers to hosts to
 * links. A setter assigns its field only after the checks have passed, and the error messages rely
 * on that when they report the value that stays in use.
 */
#include "app/ProgramAddresses.h"

#include <algorithm>
#include <array>
#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>
#include <charconv>
#include <optional>

namespace quorvane::app {
namespace {

// A whole decimal number in [low, high], nothing around it.
bool ReadNumber(std::string_view text, int low, int high, int& number) {
    // Five characters are enough for 65535, and the cap keeps the number well inside an int.
    // Leading zeros count towards it.
    if (text.empty() || text.size() > 5) {
        return false;
    }
    // from_chars stops at the first character it cannot use, so the end must be compared too:
    // "80a" reads 80 but fails. On a false result number may already have been written, so callers
    // must not use it then.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number >= low &&
           number <= high;
}

// Takes one part per round and cuts it off with its dot. "1.2.3" ends with three parts and fails,
// and "1.2.3.4." leaves an empty last part, which ReadNumber refuses.
bool IsIpv4(std::string_view text) {
    int parts = 0;
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view part = text.substr(0, dot);
        int value = 0;
        if (part.size() > 3 || !ReadNumber(part, 0, 255, value)) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            return parts == 4;
        }
        text.remove_prefix(dot + 1);
    }
}

// A DNS name or an IPv4 address: letters, digits, '-' and '.', as a host
// part of a link may hold without escaping.
bool IsHostName(std::string_view text) {
    // 253 characters is the longest DNS name in text form. The ranges are spelled out, so the
    // locale has no influence on what counts as a letter.
    return !text.empty() && text.size() <= 253 && text.front() != '-' && text.front() != '.' &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.';
           });
}

// host or host:port.
bool IsHostAndPort(std::string_view text) {
    // Splits at the last colon. An IPv6 address fails, since the part before that colon still
    // holds colons, which IsHostName refuses. "host:" fails as well, on the empty port.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return IsHostName(text);
    }
    int port = 0;
    return IsHostName(text.substr(0, colon)) && ReadNumber(text.substr(colon + 1), 1, 65535, port);
}

// What follows "http://" or "https://", or nothing when neither leads.
std::optional<std::string_view> AfterWebScheme(std::string_view link) {
    for (const std::string_view scheme : {"https://", "http://"}) {
        if (link.starts_with(scheme)) {
            return link.substr(scheme.size());
        }
    }
    return std::nullopt;
}

// The program appends its own paths and queries to these links, so a link
// must not end a quoted argument or carry what a browser would read as
// something else: no spaces, controls, quotes, backslashes or non-ASCII.
bool IsPlainLinkText(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        // As an unsigned value a byte of non-ASCII text is 0x80 or more, so the upper bound
        // refuses it. Space (0x20) and DEL (0x7f) lie just outside the range.
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte < 0x7f && c != '"' && c != '\\' && c != '<' && c != '>';
    });
}

std::string Quoted(std::string_view value) {
    // Appended piece by piece: GCC 12 at -O2 takes `"\"" + std::string(...)`
    // for an overlapping copy (-Wrestrict).
    std::string quoted;
    quoted.reserve(value.size() + 2);
    quoted += '"';
    quoted += value;
    quoted += '"';
    return quoted;
}

Expected<void> SetEndpoint(Endpoint& endpoint, std::string_view value) {
    const std::size_t colon = value.rfind(':');
    int port = 0;
    if (colon == std::string_view::npos || !IsIpv4(value.substr(0, colon)) ||
        !ReadNumber(value.substr(colon + 1), 1, 65535, port)) {
        return Failure(Quoted(value) + " is not IPV4-ADDRESS:PORT");
    }
    endpoint = {std::string(value.substr(0, colon)), port};
    return {};
}

std::string ShowEndpoint(const Endpoint& endpoint) {
    return endpoint.address + ":" + std::to_string(endpoint.port);
}

// scheme://host[:port], a trailing '/' dropped: the program adds the path.
Expected<void> SetSite(std::string& site, std::string_view value) {
    std::string_view trimmed = value;
    // Only one slash is dropped. A second one, or a path, stays in the host part and fails there,
    // because '/' is no host character.
    if (trimmed.ends_with('/')) {
        trimmed.remove_suffix(1);
    }
    const std::optional<std::string_view> host = AfterWebScheme(trimmed);
    if (!host || !IsHostAndPort(*host)) {
        // Quotes the value as it was given, not the trimmed form, so the user recognises it.
        return Failure(Quoted(value) + " is not http(s)://HOST[:PORT] without a path");
    }
    site = std::string(trimmed);
    return {};
}

Expected<void> SetLink(std::string& link, std::string_view value) {
    const std::optional<std::string_view> rest = AfterWebScheme(value);
    // The host ends at the first '/', '?' or '#', or at the end of the link when there is none.
    // The host check covers just that part, so the text check has to run over the whole value.
    // User names before the host are refused, as '@' is no host character.
    if (!rest || !IsPlainLinkText(value) ||
        !IsHostAndPort(rest->substr(0, rest->find_first_of("/?#")))) {
        return Failure(Quoted(value) + " is not an http(s) link");
    }
    link = std::string(value);
    return {};
}

// The lambdas capture nothing, so they convert to the plain function pointers AddressKey holds.
// Those that return both a Failure and {} must state Expected<void>, which could not be deduced. A
// new entry here is at once known to ApplySetting and AddressKeys.
constexpr std::array kKeys{
    AddressKey{
        "answer-service", "IPV4-ADDRESS:PORT", "where the answer service listens",
        [](ProgramAddresses& s, std::string_view v) { return SetEndpoint(s.answerService, v); },
        [](const ProgramAddresses& s) { return ShowEndpoint(s.answerService); }},
    AddressKey{
        "version-service", "IPV4-ADDRESS:PORT", "where the version service listens",
        [](ProgramAddresses& s, std::string_view v) { return SetEndpoint(s.versionService, v); },
        [](const ProgramAddresses& s) { return ShowEndpoint(s.versionService); }},
    AddressKey{"exam-host", "HOST[:PORT]", "the exam site, whose result page ends the exam",
               [](ProgramAddresses& s, std::string_view v) -> Expected<void> {
                   if (!IsHostAndPort(v)) {
                       return Failure(Quoted(v) + " is not HOST[:PORT]");
                   }
                   s.examHost = std::string(v);
                   return {};
               },
               [](const ProgramAddresses& s) { return s.examHost; }},
    AddressKey{"search-engine", "URL", "the web search for answers (scheme and host)",
               [](ProgramAddresses& s, std::string_view v) { return SetSite(s.searchEngine, v); },
               [](const ProgramAddresses& s) { return s.searchEngine; }},
    AddressKey{"maker-site", "URL", "the maker's web site (scheme and host)",
               [](ProgramAddresses& s, std::string_view v) { return SetSite(s.makerSite, v); },
               [](const ProgramAddresses& s) { return s.makerSite; }},
    AddressKey{"chat-group-link", "URL", "the link for joining the maker's chat group",
               [](ProgramAddresses& s, std::string_view v) { return SetLink(s.chatGroupLink, v); },
               [](const ProgramAddresses& s) { return s.chatGroupLink; }},
    AddressKey{"admin-chat-number", "NUMBER", "the administrator's chat number",
               [](ProgramAddresses& s, std::string_view v) -> Expected<void> {
                   // Kept as text, so leading zeros survive and a number of 20 digits, which may
                   // exceed 64 bits, cannot overflow.
                   if (v.empty() || v.size() > 20 || !std::all_of(v.begin(), v.end(), [](char c) {
                           return c >= '0' && c <= '9';
                       })) {
                       return Failure(Quoted(v) + " is not a number");
                   }
                   s.administratorChatNumber = std::string(v);
                   return {};
               },
               [](const ProgramAddresses& s) { return s.administratorChatNumber; }},
    AddressKey{"admin-site-name", "NAME", "the site name in the administrator's chat link",
               [](ProgramAddresses& s, std::string_view v) -> Expected<void> {
                   // These characters can stand in a link without escaping.
                   if (v.empty() || v.size() > 64 || !std::all_of(v.begin(), v.end(), [](char c) {
                           return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                  (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
                       })) {
                       return Failure(Quoted(v) +
                                      " is not a name of letters, digits, '-', '_', '.'");
                   }
                   s.administratorSiteName = std::string(v);
                   return {};
               },
               [](const ProgramAddresses& s) { return s.administratorSiteName; }},
};

}  // namespace

std::span<const AddressKey> AddressKeys() {
    return kKeys;
}

Expected<void> ApplySetting(ProgramAddresses& settings, std::string_view name,
                            std::string_view value) {
    // Names are compared exactly, including case.
    const auto key = std::find_if(kKeys.begin(), kKeys.end(),
                                  [name](const AddressKey& k) { return k.name == name; });
    if (key == kKeys.end()) {
        return Failure("unknown setting " + Quoted(name));
    }
    // current runs after apply has failed, so it shows the old value. This holds only while each
    // apply function leaves settings unchanged on failure.
    return key->apply(settings, value).map_error([&](const std::string& reason) {
        return std::string(name) + ": " + reason + "; " + key->current(settings) + " stays";
    });
}

std::vector<std::string> ApplySettingsFile(ProgramAddresses& settings, std::istream& file,
                                           std::string_view fileName) {
    namespace pt = boost::property_tree;
    std::vector<std::string> messages;
    pt::ptree tree;
    try {
        // The whole file is parsed before any setting is touched, so a syntax error leaves
        // settings as they were and gives a single message. The parser also treats a repeated name
        // as an error.
        pt::read_ini(file, tree);
    } catch (const pt::ini_parser_error& failure) {
        messages.push_back(std::string(fileName) + ":" + std::to_string(failure.line()) + ": " +
                           failure.message() + "; the file is not used");
        return messages;
    }
    for (const auto& [name, node] : tree) {
        // A name = value line has data but no children, while a section holds its lines as
        // children. The section is reported once and its values are skipped; the loop then goes
        // on.
        if (!node.empty()) {
            messages.push_back(std::string(fileName) + ": [" + name +
                               "]: sections are not used; write name = value at the top");
            continue;
        }
        if (Expected<void> applied = ApplySetting(settings, name, node.data()); !applied) {
            // The error already names the setting, so just the file name is put in front. Settings
            // applied before or after this one still count.
            messages.push_back(std::string(fileName) + ": " + applied.error());
        }
    }
    return messages;
}

}  // namespace quorvane::app
