#pragma once

#include <string>
#include <string_view>

namespace quorvane::text {

// Conversions between GBK (Windows code page 936) and Unicode. The table is
// ICU's copy of the Windows one, so the bytes are those the Windows API gives
// (0x80 is the euro sign). Characters GBK lacks become "?", the code page's
// default character; byte sequences that are not GBK become U+FFFD.
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace quorvane::text
