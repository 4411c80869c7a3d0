// The program file's version record: the version check reads the FileVersion
// from the file itself (see update::ReadExecutableVersion).
#include "update/VersionCheck.h"

extern "C" {
// Kept by the linker although nothing refers to it.
extern const char quorvaneFileVersionRecord[];
[[gnu::used]] const char quorvaneFileVersionRecord[] =
    "\x01QUORVANE-FILEVERSION\x02"
    "21.0.0.0";
}

static_assert(sizeof("\x01QUORVANE-FILEVERSION\x02") - 1 ==
                  quorvane::update::kVersionRecordMarker.size(),
              "the record starts with the marker the reader looks for");
