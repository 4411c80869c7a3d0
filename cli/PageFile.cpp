/*
 * Reads page files and brings their text to the line ends and encoding the exam code expects.
 */
#include "PageFile.h"

#include <fstream>
#include <sstream>

#include "text/GbkCodec.h"

namespace quorvane::cli {

std::string PageTextFromUtf8(std::string_view utf8) {
    std::string normalised;
    normalised.reserve(utf8.size() + utf8.size() / 16);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        if (utf8[i] == '\r') {
            // Skipping the LF of a CR LF pair keeps it from becoming a second break.
            if (i + 1 < utf8.size() && utf8[i + 1] == '\n') {
                ++i;
            }
            normalised += "\r\n";
        } else if (utf8[i] == '\n') {
            normalised += "\r\n";
        } else {
            normalised += utf8[i];
        }
    }
    return text::Utf8ToGbk(normalised);
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    std::ostringstream content;
    content << file.rdbuf();
    // An empty file sets failbit on content, not on file, so it gives an empty string instead of
    // nothing.
    if (file.bad()) {
        return std::nullopt;
    }
    return content.str();
}

}  // namespace quorvane::cli
