// The version record the program carries as data (ProgramVersion.cpp), since
// an ELF file has no version resource.
#include <fstream>
#include <iterator>

#include "text/GbkText.h"
#include "update/VersionCheck.h"

namespace quorvane::update {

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
