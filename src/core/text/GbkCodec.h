#pragma once

#include <string>
#include <string_view>

namespace quorvane::text {

// Conversions between GBK (Windows code page 936) and Unicode: on Windows the
// system's own code page (GbkCodecWindows.cpp), elsewhere ICU's copy of the
// Windows table (GbkCodecIcu.cpp), so the bytes are alike (0x80 is the euro
// sign). Characters GBK lacks become "?", the code page's default character,
// never a look-alike; byte sequences that are not GBK become a replacement
// character (U+FFFD with ICU; Windows picks its own). Safe from any thread.
std::u16string GbkToUtf16(std::string_view gbk);
std::string Utf16ToGbk(std::u16string_view utf16);
std::string GbkToUtf8(std::string_view gbk);
std::string Utf8ToGbk(std::string_view utf8);

}  // namespace quorvane::text
