#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Text helpers for GBK byte strings. Every scan gives what a walk of one
// character at a time would: a lead byte (0x81..0xFE) followed by a trail
// byte (0x40..0x7E, 0x80..0xFE) is one character and is never split; every
// other byte stands alone.
namespace quorvane::text {

// Number of bytes (1 or 2) of the character that starts at `pos`. Inline:
// the scans below call it once a character wherever they walk.
inline std::size_t GbkCharLength(std::string_view text, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x81 || lead == 0xFF || pos + 1 >= text.size()) {
        return 1;
    }
    const auto trail = static_cast<unsigned char>(text[pos + 1]);
    return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE) ? 2 : 1;
}

// Replaces every occurrence of `phrase`, left to right and without overlap,
// where a character begins. An empty phrase changes nothing.
std::string ReplacePhrase(std::string_view text, std::string_view phrase,
                          std::string_view replacement);
std::string RemovePhrase(std::string_view text, std::string_view phrase);
// ReplacePhrase on the text itself: the same bytes, without a copy when the
// replacement is no longer than the phrase (and through one when it is), and
// without touching the text at all where the phrase does not occur.
void ReplacePhraseInPlace(std::string& text, std::string_view phrase, std::string_view replacement);

// Drops ASCII spaces and full-width spaces (0xA1 0xA1); tabs, CR and LF stay.
std::string RemoveAllSpaces(std::string_view text);

// Every piece between CR LF separators is a line, empty ones included; the
// empty piece after a final CR LF is dropped and an empty text gives no line.
std::vector<std::string> SplitLines(std::string_view text);
// The same lines as views into `text`.
std::vector<std::string_view> SplitLineViews(std::string_view text);

// The leading decimal number of a text read as a real number (full-width
// forms read as ASCII, leading white space skipped); 0 without a number.
double TextToReal(std::string_view text);

// TextToReal truncated toward zero; values beyond the 32-bit range are
// clamped to it.
std::int32_t TextToNumber(std::string_view text);

// Plain decimal digits, no leading zeros, a minus sign for negatives.
std::string DecimalText(std::int64_t number);

}  // namespace quorvane::text
