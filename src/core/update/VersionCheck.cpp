#include "update/VersionCheck.h"

#include <fstream>
#include <iterator>

#include "text/GbkLiteral.h"
#include "text/GbkText.h"

namespace quorvane::update {

std::string VersionRequest(int localVersion) {
    return text::DecimalText(localVersion);
}

std::optional<UpdateOffer> EvaluateVersionReply(int localVersion, std::string_view reply) {
    if (localVersion <= 0 || reply.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = text::SplitLines(reply);
    const std::string newest = lines.empty() ? std::string() : lines[0];
    if (text::TextToReal(newest) - localVersion <= 0.0000001) {
        return std::nullopt;
    }
    const std::string note = lines.size() > 1 ? lines[1] : std::string();
    return UpdateOffer{text::Gbk<"检测到新版本：">() + newest +
                       text::Gbk<".0.0.0，是否更新？ \r\n\r\n">() + note};
}

int ReadExecutableVersion(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return 0;
    }
    const std::string content((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
    // The marker also stands in the program as this reader's own constant,
    // followed by no version: the record is the occurrence followed by a digit.
    for (std::size_t marker = content.find(kVersionRecordMarker); marker != std::string::npos;
         marker = content.find(kVersionRecordMarker, marker + 1)) {
        const std::size_t start = marker + kVersionRecordMarker.size();
        if (start < content.size() && content[start] >= '0' && content[start] <= '9') {
            const std::size_t end = content.find('\0', start);
            return text::TextToNumber(std::string_view(content).substr(start, end - start));
        }
    }
    return 0;
}

}  // namespace quorvane::update
