// GBK through the system's code page 936, and UTF-8 through 65001.
#include <windows.h>

#include <algorithm>
#include <climits>

#include "text/GbkCodec.h"

namespace quorvane::text {
namespace {

constexpr UINT kGbk = 936;
static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 units");

int Length(std::size_t size) {
    return size > INT_MAX ? INT_MAX : static_cast<int>(size);
}

std::u16string ToUtf16(UINT codePage, std::string_view bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int needed =
        ::MultiByteToWideChar(codePage, 0, bytes.data(), Length(bytes.size()), nullptr, 0);
    if (needed <= 0) {
        return {};
    }
    std::u16string result(static_cast<std::size_t>(needed), u'\0');
    const int written = ::MultiByteToWideChar(codePage, 0, bytes.data(), Length(bytes.size()),
                                              reinterpret_cast<wchar_t*>(result.data()), needed);
    result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return result;
}

// GBK takes "?" for what it lacks and no best-fit look-alikes, as the ICU
// table gives; UTF-8 takes neither flag nor default character.
std::string FromUtf16(UINT codePage, std::u16string_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    const auto* wide = reinterpret_cast<const wchar_t*>(utf16.data());
    const DWORD flags = codePage == kGbk ? WC_NO_BEST_FIT_CHARS : 0;
    const char* defaultCharacter = codePage == kGbk ? "?" : nullptr;
    const int needed = ::WideCharToMultiByte(codePage, flags, wide, Length(utf16.size()), nullptr,
                                             0, defaultCharacter, nullptr);
    if (needed <= 0) {
        return {};
    }
    std::string result(static_cast<std::size_t>(needed), '\0');
    const int written = ::WideCharToMultiByte(codePage, flags, wide, Length(utf16.size()),
                                              result.data(), needed, defaultCharacter, nullptr);
    result.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
    return result;
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) {
    return ToUtf16(kGbk, gbk);
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    // GBK holds nothing beyond the first plane, and a character there is one
    // "?", as ICU gives it; the system would write one for each half.
    const auto isHigh = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
    const auto isLow = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
    if (std::none_of(utf16.begin(), utf16.end(), isHigh)) {
        return FromUtf16(kGbk, utf16);
    }
    std::u16string joined;
    joined.reserve(utf16.size());
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const bool pair = isHigh(utf16[i]) && i + 1 < utf16.size() && isLow(utf16[i + 1]);
        joined += pair ? u'\uFFFD' : utf16[i];
        i += pair ? 1 : 0;
    }
    return FromUtf16(kGbk, joined);
}

std::string GbkToUtf8(std::string_view gbk) {
    return FromUtf16(CP_UTF8, ToUtf16(kGbk, gbk));
}

std::string Utf8ToGbk(std::string_view utf8) {
    return Utf16ToGbk(ToUtf16(CP_UTF8, utf8));
}

}  // namespace quorvane::text
