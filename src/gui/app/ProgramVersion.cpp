// The program file's version record: the version check reads the FileVersion
// from the file itself (see update::ReadExecutableVersion).
#include <array>
#include <cstddef>

#include "BuildConstants.h"
#include "update/VersionCheck.h"

namespace {

constexpr std::string_view kMarker = quorvane::update::kVersionRecordMarker;

// The marker, the release as a four-part FileVersion, and a closing zero.
constexpr auto MakeRecord() {
    constexpr std::string_view version = quorvane::build::kFileVersion;
    std::array<char, kMarker.size() + version.size() + 1> record{};
    std::size_t at = 0;
    for (char c : kMarker) {
        record[at++] = c;
    }
    for (char c : version) {
        record[at++] = c;
    }
    return record;
}

}  // namespace

// Kept by the linker although nothing refers to it.
extern const std::array<char, MakeRecord().size()> quorvaneFileVersionRecord;
[[gnu::used]] constexpr std::array<char, MakeRecord().size()> quorvaneFileVersionRecord =
    MakeRecord();
