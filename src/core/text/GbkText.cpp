#include "text/GbkText.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <numeric>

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

// How often a byte is met in exam text, roughly, from rarest (0) to most
// common: control bytes, ASCII punctuation, digits and letters, then the
// bytes of double-byte characters and the space.
int Commonness(unsigned char byte) {
    if (byte < 0x20) {
        return 0;
    }
    if (byte >= 0x80 || byte == ' ') {
        return 3;
    }
    const bool word = (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') ||
                      (byte >= 'a' && byte <= 'z');
    return word ? 2 : 1;
}

// Calls onMatch(start) for every occurrence of `phrase` where a character
// begins, left to right and without overlap. Reads only from the end of the
// previous match on, so onMatch may rewrite the text before that.
//
// A memory search skips from one occurrence of the phrase's rarest byte (its
// anchor) to the next, so the text between them is never walked; of a
// double-byte character the trail is taken, as a lead byte is shared by a
// whole row of characters. Where the anchor turns out common in this text (a
// page made of numbered commas for a phrase anchored on a digit), the next
// rarest byte of the phrase takes over. Only where the whole phrase stands
// does a character walk tell whether it begins a character: from the last
// byte below 0x40 before it (never the second byte of a character, so a
// character surely begins after it), or from the end of the previous match.
template <typename OnMatch>
void ForEachPhrase(std::string_view text, std::string_view phrase, OnMatch onMatch) {
    if (phrase.empty()) {
        return;
    }
    std::vector<std::size_t> anchors(phrase.size());
    std::iota(anchors.begin(), anchors.end(), std::size_t{0});
    std::stable_sort(anchors.begin(), anchors.end(), [&](std::size_t a, std::size_t b) {
        const int rankA = Commonness(static_cast<unsigned char>(phrase[a]));
        const int rankB = Commonness(static_cast<unsigned char>(phrase[b]));
        return rankA != rankB ? rankA < rankB : a > b;
    });
    // A byte the phrase holds twice would only miss again where it missed.
    std::bitset<256> taken;
    std::erase_if(anchors, [&](std::size_t i) {
        const auto byte = static_cast<unsigned char>(phrase[i]);
        const bool again = taken[byte];
        taken[byte] = true;
        return again;
    });
    // An anchor that misses this often (kMisses misses within kMisses *
    // kMissGap bytes) gives way to the next.
    constexpr std::size_t kMisses = 32;
    constexpr std::size_t kMissGap = 16;
    std::size_t anchorRank = 0;
    std::size_t misses = 0;
    std::size_t missesFrom = 0;
    std::size_t pos = 0;   // a character begins here
    std::size_t next = 0;  // no occurrence starts between pos and here
    for (;;) {
        const std::size_t anchor = anchors[anchorRank];
        const std::size_t found = text.find(phrase[anchor], next + anchor);
        if (found == std::string_view::npos) {
            return;
        }
        const std::size_t start = found - anchor;
        if (text.substr(start, phrase.size()) != phrase) {
            next = start + 1;
            if (++misses == kMisses) {
                if (start - missesFrom < kMisses * kMissGap && anchorRank + 1 < anchors.size()) {
                    ++anchorRank;
                }
                misses = 0;
                missesFrom = start;
            }
            continue;
        }
        std::size_t walk = start;
        // The phrase surely begins a character where its first byte is below 0x40.
        if (static_cast<unsigned char>(phrase.front()) >= 0x40) {
            while (walk > pos && static_cast<unsigned char>(text[walk - 1]) >= 0x40) {
                --walk;
            }
            while (walk < start) {
                walk += GbkCharLength(text, walk);
            }
        }
        if (walk == start) {
            onMatch(start);
            pos = start + phrase.size();
        } else {
            pos = walk;  // a character straddles `start`; go on past it
        }
        next = pos;
    }
}

}  // namespace

std::string ReplacePhrase(std::string_view text, std::string_view phrase,
                          std::string_view replacement) {
    std::string result;
    result.reserve(text.size());
    std::size_t copiedUpTo = 0;  // text before it is already in result
    ForEachPhrase(text, phrase, [&](std::size_t start) {
        result.append(text.substr(copiedUpTo, start - copiedUpTo));
        result.append(replacement);
        copiedUpTo = start + phrase.size();
    });
    result.append(text.substr(copiedUpTo));
    return result;
}

void ReplacePhraseInPlace(std::string& text, std::string_view phrase,
                          std::string_view replacement) {
    if (replacement.size() > phrase.size()) {
        text = ReplacePhrase(text, phrase, replacement);
        return;
    }
    // The text shrinks behind the search: what is written ends before the end
    // of the match just found, and the search reads only after it.
    std::size_t written = 0;     // the result so far is text[0, written)
    std::size_t copiedUpTo = 0;  // text before it is already in the result
    ForEachPhrase(text, phrase, [&](std::size_t start) {
        const std::size_t kept = start - copiedUpTo;
        if (written != copiedUpTo) {
            std::memmove(text.data() + written, text.data() + copiedUpTo, kept);
        }
        written += kept;
        written += replacement.copy(text.data() + written, replacement.size());
        copiedUpTo = start + phrase.size();
    });
    if (written != copiedUpTo) {
        std::memmove(text.data() + written, text.data() + copiedUpTo, text.size() - copiedUpTo);
        text.resize(written + text.size() - copiedUpTo);
    }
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
