#pragma once

#include <string>
#include <string_view>

#include "text/GbkCodec.h"

namespace quorvane::test {

// GBK bytes of a UTF-8 literal, so tests can be written in readable Chinese.
inline std::string G(std::string_view utf8) {
    return text::Utf8ToGbk(utf8);
}

}  // namespace quorvane::test
