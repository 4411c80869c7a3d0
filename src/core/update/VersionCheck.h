#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The start-up version check's logic, free of sockets and windows.
namespace quorvane::update {

// The text sent to the version service: the local version in decimal.
std::string VersionRequest(int localVersion);

struct UpdateOffer {
    std::string message;  // GBK, for the "版本更新" box
};

// What a reply (GBK, the bytes of one arrival) offers: an update box when the
// local version is above 0 and line 1 reads as a number more than 1e-7 above
// it. The box names line 1 as the version and shows line 2 as the note (empty
// when there is no line 2).
std::optional<UpdateOffer> EvaluateVersionReply(int localVersion, std::string_view reply);

// The executable's own FileVersion record, as the program carries it where
// executables have no version resource (ProgramVersion.cpp).
inline constexpr std::string_view kVersionRecordMarker = "\x01QUORVANE-FILEVERSION\x02";

// The local version number: the leading number of the FileVersion of the
// file at `path`, truncated; 0 when the file cannot be read or holds none.
// Windows reads the file's version resource (ExecutableVersionWindows.cpp),
// other systems the record above (ExecutableVersionPosix.cpp).
int ReadExecutableVersion(const std::filesystem::path& path);

}  // namespace quorvane::update
