#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>
#include <unicode/unistr.h>

#include <memory>

#include "text/GbkCodec.h"

namespace quorvane::text {
namespace {

struct ConverterCloser {
    void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

// ICU's own substitution skips Unicode's default-ignorable characters (U+200B
// and the like); the code page writes its default character for every
// character it lacks, and so does this.
void WriteDefaultCharacter(const void*, UConverterFromUnicodeArgs* args, const UChar*, int32_t,
                           UChar32, UConverterCallbackReason reason, UErrorCode* status) {
    if (reason == UCNV_UNASSIGNED || reason == UCNV_ILLEGAL || reason == UCNV_IRREGULAR) {
        *status = U_ZERO_ERROR;
        ucnv_cbFromUWriteBytes(args, "?", 1, 0, status);
    }
}

// A converter is not safe to share between threads; each thread keeps its own,
// reset before every use. Null only when the ICU data lacks the table, and then
// every conversion gives the empty text.
UConverter* Cp936Converter() {
    thread_local ConverterPtr converter = [] {
        UErrorCode status = U_ZERO_ERROR;
        ConverterPtr opened{ucnv_open("windows-936-2000", &status)};
        if (U_FAILURE(status)) {
            return ConverterPtr{};
        }
        ucnv_setFromUCallBack(opened.get(), WriteDefaultCharacter, nullptr, nullptr, nullptr,
                              &status);
        return U_SUCCESS(status) ? std::move(opened) : ConverterPtr{};
    }();
    if (converter) {
        ucnv_reset(converter.get());
    }
    return converter.get();
}

}  // namespace

std::u16string GbkToUtf16(std::string_view gbk) {
    if (gbk.empty()) {
        return {};
    }
    UConverter* converter = Cp936Converter();
    if (converter == nullptr) {
        return {};
    }
    // GBK never takes fewer bytes than UTF-16 code units for the same text.
    std::u16string result(gbk.size(), u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_toUChars(converter, result.data(), static_cast<int32_t>(result.size()), gbk.data(),
                      static_cast<int32_t>(gbk.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    result.resize(static_cast<std::size_t>(written));
    return result;
}

std::string Utf16ToGbk(std::u16string_view utf16) {
    if (utf16.empty()) {
        return {};
    }
    UConverter* converter = Cp936Converter();
    if (converter == nullptr) {
        return {};
    }
    std::string result(utf16.size() * 2, '\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t written =
        ucnv_fromUChars(converter, result.data(), static_cast<int32_t>(result.size()), utf16.data(),
                        static_cast<int32_t>(utf16.size()), &status);
    if (U_FAILURE(status) && status != U_STRING_NOT_TERMINATED_WARNING) {
        return {};
    }
    result.resize(static_cast<std::size_t>(written));
    return result;
}

std::string GbkToUtf8(std::string_view gbk) {
    const std::u16string utf16 = GbkToUtf16(gbk);
    std::string utf8;
    icu::UnicodeString(false, utf16.data(), static_cast<int32_t>(utf16.size())).toUTF8String(utf8);
    return utf8;
}

std::string Utf8ToGbk(std::string_view utf8) {
    const icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(
        icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
    return Utf16ToGbk(
        std::u16string_view(unicode.getBuffer(), static_cast<std::size_t>(unicode.length())));
}

}  // namespace quorvane::text
