#include "text/GbkText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace quorvane::text {
namespace {

constexpr std::string_view kFullWidthSpace = "\xA1\xA1";
constexpr std::string_view kCrLf = "\r\n";

// Maps the full-width forms of ASCII (GBK row 0xA3, and the full-width space)
// to their ASCII bytes; other characters are kept as they are.
std::string FoldFullWidth(std::string_view text) {
    std::string folded;
    folded.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t length = GbkCharLength(text, pos);
        if (length == 2) {
            const auto lead = static_cast<unsigned char>(text[pos]);
            const auto trail = static_cast<unsigned char>(text[pos + 1]);
            if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
                folded.push_back(static_cast<char>(trail - 0x80));
                pos += 2;
                continue;
            }
            if (text.substr(pos, 2) == kFullWidthSpace) {
                folded.push_back(' ');
                pos += 2;
                continue;
            }
        }
        folded.append(text.substr(pos, length));
        pos += length;
    }
    return folded;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Length of the decimal real number at the start of `text`: digits with an
// optional fraction and exponent, as strtod would take them (no hex, no inf).
std::size_t DecimalNumberLength(std::string_view text) {
    std::size_t pos = 0;
    std::size_t digits = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
        ++digits;
    }
    if (pos < text.size() && text[pos] == '.') {
        ++pos;
        while (pos < text.size() && IsDigit(text[pos])) {
            ++pos;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0;
    }
    if (pos < text.size() && (text[pos] == 'e' || text[pos] == 'E')) {
        std::size_t exponent = pos + 1;
        if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) {
            ++exponent;
        }
        if (exponent < text.size() && IsDigit(text[exponent])) {
            while (exponent < text.size() && IsDigit(text[exponent])) {
                ++exponent;
            }
            pos = exponent;
        }
    }
    return pos;
}

}  // namespace

std::string ReplacePhrase(std::string_view text, std::string_view phrase,
                          std::string_view replacement) {
    if (phrase.empty()) {
        return std::string(text);
    }
    // A byte below 0x40 is never the second byte of a character, so wherever
    // it stands a character begins. When the phrase holds one (its anchor), a
    // match can only lie where that byte occurs, anchor-offset before it: the
    // text between occurrences is copied whole instead of walked character by
    // character, and a character walk runs only from the last such byte
    // before a candidate, to tell whether the candidate begins a character.
    const auto anchor = static_cast<std::size_t>(
        std::find_if(phrase.begin(), phrase.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x40; }) -
        phrase.begin());
    std::string result;
    result.reserve(text.size());
    std::size_t copiedUpTo = 0;  // text before it is already in result
    std::size_t pos = 0;         // a character begins here
    auto matchAt = [&](std::size_t start) {
        result.append(text.substr(copiedUpTo, start - copiedUpTo));
        result.append(replacement);
        pos = start + phrase.size();
        copiedUpTo = pos;
    };
    if (anchor == phrase.size()) {
        for (; pos < text.size();) {
            if (text[pos] == phrase.front() && text.substr(pos, phrase.size()) == phrase) {
                matchAt(pos);
                continue;
            }
            pos += GbkCharLength(text, pos);
        }
    } else {
        const char anchorByte = phrase[anchor];
        for (std::size_t found = text.find(anchorByte, pos + anchor);
             found != std::string_view::npos;
             found = text.find(anchorByte, std::max(found + 1, pos + anchor))) {
            const std::size_t start = found - anchor;
            if (start < pos || text.substr(start, phrase.size()) != phrase) {
                continue;
            }
            // Does a character begin at `start`? It surely does at the anchor
            // itself; elsewhere, walk to it from the nearest place where one
            // surely does.
            if (anchor == 0) {
                matchAt(start);
                continue;
            }
            std::size_t walk = start;
            while (walk > pos && static_cast<unsigned char>(text[walk - 1]) >= 0x40) {
                --walk;
            }
            while (walk < start) {
                walk += GbkCharLength(text, walk);
            }
            if (walk == start) {
                matchAt(start);
            } else {
                pos = walk;  // a character straddles `start`; go on past it
            }
        }
    }
    result.append(text.substr(copiedUpTo));
    return result;
}

std::string RemovePhrase(std::string_view text, std::string_view phrase) {
    return ReplacePhrase(text, phrase, {});
}

std::string RemoveAllSpaces(std::string_view text) {
    return RemovePhrase(RemovePhrase(text, " "), kFullWidthSpace);
}

std::vector<std::string_view> SplitLineViews(std::string_view text) {
    // A byte below 0x40 is never the second byte of a character, so every CR
    // starts one: a plain byte search finds exactly the separators that a
    // character-by-character scan would.
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    for (std::size_t separator = text.find(kCrLf); separator != std::string_view::npos;
         separator = text.find(kCrLf, lineStart)) {
        lines.push_back(text.substr(lineStart, separator - lineStart));
        lineStart = separator + kCrLf.size();
    }
    if (lineStart < text.size()) {
        lines.push_back(text.substr(lineStart));
    }
    return lines;
}

std::vector<std::string> SplitLines(std::string_view text) {
    const std::vector<std::string_view> views = SplitLineViews(text);
    return {views.begin(), views.end()};
}

double TextToReal(std::string_view text) {
    const std::string folded = FoldFullWidth(text);
    std::string_view rest = folded;
    while (!rest.empty() && IsWhiteSpace(rest.front())) {
        rest.remove_prefix(1);
    }
    bool negative = false;
    if (!rest.empty() && (rest.front() == '+' || rest.front() == '-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::size_t length = DecimalNumberLength(rest);
    if (length == 0) {
        return 0.0;
    }
    // from_chars reads as the "C" locale does, whatever the program's locale is.
    double magnitude = 0.0;
    const char* const end = rest.data() + length;
    if (std::from_chars(rest.data(), end, magnitude).ec == std::errc::result_out_of_range) {
        // Out of range as strtod gives it: 0 below, HUGE_VAL above.
        const std::string_view number = rest.substr(0, length);
        const std::size_t exponent = number.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < number.size() &&
                          number[exponent + 1] == '-';
        magnitude = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -magnitude : magnitude;
}

std::int32_t TextToNumber(std::string_view text) {
    const double value = TextToReal(text);
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(std::trunc(value));
}

std::string DecimalText(std::int64_t number) {
    return std::to_string(number);
}

}  // namespace quorvane::text
