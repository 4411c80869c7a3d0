/*
 * Turns untrusted web text into plain values and back: form bodies, query strings and cookies on
 * the way in, HTML and URLs on the way out. ParseForm splits first and has UrlDecode decode each
 * half, while BankTextFromUtf8 converts text to the bank's encoding. Malformed input yields
 * nullopt instead of a partial result, except in CookieValue, which returns an empty string when
 * it finds no match.
 */
#include "WebText.h"

#include "text/GbkCodec.h"

namespace quorvane::services::admin {
namespace {

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

// One pass over the input, so the '&' of a reference just written is not escaped again. Calling it
// twice on the same text does: "<" becomes "&lt;", then "&amp;lt;".
std::string HtmlEscape(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size() + text.size() / 8);
    for (const char c : text) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> UrlDecode(std::string_view text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%') {
            // Both digits must lie inside the text: "%4" has size 2, and 0 + 2 >= 2 rejects it.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = HexValue(text[i + 1]);
            const int low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // "%41" gives 4 * 16 + 1 = 65, the letter A. The result is raw bytes, which may
            // include NUL or invalid UTF-8.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

std::string UrlEncode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative, and the shift below would index
        // outside kHex.
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
            byte == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    while (!body.empty()) {
        const std::size_t end = std::min(body.find('&'), body.size());
        const std::string_view pair = body.substr(0, end);
        // The last pair has no '&' after it, so end + 1 would pass the end of the body; the clamp
        // leaves it empty and ends the loop.
        body.remove_prefix(std::min(end + 1, body.size()));
        if (pair.empty()) {
            continue;
        }
        const std::size_t equals = pair.find('=');
        // Decoding after the split keeps an encoded %26 or %3D as data. Without '=', equals is
        // npos and the whole pair is the name, with an empty value.
        std::optional<std::string> name = UrlDecode(pair.substr(0, equals));
        std::optional<std::string> value =
            UrlDecode(equals == std::string_view::npos ? "" : pair.substr(equals + 1));
        if (!name || !value) {
            return std::nullopt;
        }
        fields.emplace(std::move(*name), std::move(*value));
    }
    return fields;
}

std::string CookieValue(std::string_view header, std::string_view name) {
    while (!header.empty()) {
        const std::size_t end = std::min(header.find(';'), header.size());
        std::string_view pair = header.substr(0, end);
        header.remove_prefix(std::min(end + 1, header.size()));
        while (!pair.empty() && pair.front() == ' ') {
            pair.remove_prefix(1);
        }
        const std::size_t equals = pair.find('=');
        // The name must match exactly, case included, and the first match wins. Only the first '='
        // separates, so "a=b=c" gives "b=c", returned without decoding.
        if (equals != std::string_view::npos && pair.substr(0, equals) == name) {
            return std::string(pair.substr(equals + 1));
        }
    }
    return {};
}

std::optional<std::string> BankTextFromUtf8(std::string_view utf8) {
    std::string gbk = text::Utf8ToGbk(utf8);
    // The round trip shows any loss: a character replaced by "?" comes back as "?", which differs
    // from the input.
    if (text::GbkToUtf8(gbk) != utf8) {
        return std::nullopt;
    }
    return gbk;
}

}  // namespace quorvane::services::admin
