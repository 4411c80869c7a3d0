#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quorvane::services::admin {

// Text made safe to stand in HTML, in an element or a quoted attribute: the
// five characters that could end either are written as references.
std::string HtmlEscape(std::string_view text);

// %XX and '+' decoded, as in a form body or a query string; nothing when a
// '%' is not followed by two hex digits.
std::optional<std::string> UrlDecode(std::string_view text);
// Every byte but unreserved ones (RFC 3986) as %XX.
std::string UrlEncode(std::string_view text);

// The fields of an application/x-www-form-urlencoded body or a query
// string; nothing when one is malformed. A field given twice keeps its
// first value.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// The value of cookie `name` in a Cookie header; empty when absent.
std::string CookieValue(std::string_view header, std::string_view name);

// UTF-8 text as the bank keeps it (GBK); nothing when the text is not UTF-8
// or holds a character GBK cannot write, which would otherwise be stored as
// "?".
std::optional<std::string> BankTextFromUtf8(std::string_view utf8);

}  // namespace quorvane::services::admin
