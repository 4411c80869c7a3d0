#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "text/GbkCodec.h"

// The edge between the program's GBK texts and Qt's UTF-16 strings.
namespace quorvane::gui {

inline QString FromGbk(std::string_view gbk) {
    const std::u16string utf16 = text::GbkToUtf16(gbk);
    return QString::fromUtf16(utf16.data(), static_cast<qsizetype>(utf16.size()));
}

// Characters GBK lacks become "?"; a base character and a following
// combining mark are composed first where GBK has the composed character.
inline std::string ToGbk(const QString& text) {
    const QString composed = text.normalized(QString::NormalizationForm_C);
    return text::Utf16ToGbk(std::u16string_view(reinterpret_cast<const char16_t*>(composed.utf16()),
                                                static_cast<std::size_t>(composed.size())));
}

inline QString FromUtf8(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

}  // namespace quorvane::gui
