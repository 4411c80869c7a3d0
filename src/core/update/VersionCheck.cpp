/*
 * Splits the reply into lines, compares the first with the local version as a real number, and
 * builds the offer in GBK.
 */
#include "update/VersionCheck.h"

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
    // Against local version 12, "13" passes; "12" and text without a number, read as 0, do not.
    if (text::TextToReal(newest) - localVersion <= 0.0000001) {
        return std::nullopt;
    }
    const std::string note = lines.size() > 1 ? lines[1] : std::string();
    return UpdateOffer{text::Gbk<"检测到新版本：">() + newest +
                       text::Gbk<".0.0.0，是否更新？ \r\n\r\n">() + note};
}

}  // namespace quorvane::update
