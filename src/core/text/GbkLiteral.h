#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "text/GbkCodec.h"

namespace quorvane::text {

// A string literal usable as a template argument.
template <std::size_t N>
struct Utf8Literal {
    char bytes[N]{};

    constexpr Utf8Literal(const char (&literal)[N]) { std::copy_n(literal, N, bytes); }
    constexpr std::string_view view() const { return {bytes, N - 1}; }
};

// The GBK bytes of a UTF-8 literal, converted once on first use:
// Gbk<"恭喜你">() lets the program's own texts be written readably.
template <Utf8Literal Literal>
const std::string& Gbk() {
    static const std::string converted = Utf8ToGbk(Literal.view());
    return converted;
}

}  // namespace quorvane::text
