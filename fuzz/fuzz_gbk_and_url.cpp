// The GBK codec and the search address's URL encoding on any bytes: GBK that
// decodes without replacement characters encodes back to the same bytes,
// and the URL encoding is every byte of the UTF-8 form as "%XX".
#include <cstdlib>
#include <string>

#include "browser/UrlEncode.h"
#include "text/GbkCodec.h"

using namespace quorvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);

    const std::u16string utf16 = text::GbkToUtf16(bytes);
    if (utf16.find(u'\xFFFD') == std::u16string::npos && bytes.find('\0') == std::string::npos &&
        text::Utf16ToGbk(utf16) != bytes) {
        std::abort();
    }
    const std::string utf8 = text::GbkToUtf8(bytes);
    text::Utf8ToGbk(bytes);
    text::Utf16ToGbk(std::u16string(reinterpret_cast<const char16_t*>(data), size / 2));

    const std::string encoded = browser::UrlEncodeUtf8(bytes);
    if (encoded.size() != 3 * utf8.size()) {
        std::abort();
    }
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const std::string escape = encoded.substr(3 * i, 3);
        if (escape[0] != '%' ||
            std::stoi(escape.substr(1), nullptr, 16) != static_cast<unsigned char>(utf8[i])) {
            std::abort();
        }
    }
    return 0;
}
