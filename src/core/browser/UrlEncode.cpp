/*
 * Converts GBK text to UTF-8 and escapes it byte by byte, then joins it to a search address.
 */
#include "browser/UrlEncode.h"

#include "text/GbkCodec.h"

namespace quorvane::browser {

std::string UrlEncodeUtf8(std::string_view gbk) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    const std::string utf8 = text::GbkToUtf8(gbk);
    std::string encoded;
    encoded.reserve(utf8.size() * 3);
    for (char c : utf8) {
        // Without the cast a byte such as 0xE9 could be negative and index outside kHex; with it
        // the halves 14 and 9 give "E9".
        const auto byte = static_cast<unsigned char>(c);
        encoded += '%';
        encoded += kHex[byte >> 4];
        encoded += kHex[byte & 0xF];
    }
    return encoded;
}

std::string AnswerSearchAddress(std::string_view searchEngine, std::string_view questionGbk) {
    std::string address(searchEngine);
    address.append("/s?ie=utf-8&wd=").append(UrlEncodeUtf8(questionGbk));
    return address;
}

}  // namespace quorvane::browser
