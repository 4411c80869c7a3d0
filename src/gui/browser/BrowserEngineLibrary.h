#pragma once

#include <QString>
#include <string>

#include "BuildConstants.h"
#include "browser/BrowserEngine.h"

namespace quorvane::browser {

// The library's file name without its system's suffix: quorvane-browser.so,
// quorvane-browser.dll.
inline const QString kBrowserEngineLibrary = QStringLiteral("quorvane-browser");

// This build's identity, which the library checks: the release and the
// interface's number.
inline std::string BrowserEngineIdentity() {
    return std::string(build::kProgramVersion) + "/" + std::to_string(BrowserEngine::kInterface);
}

// The engine in the library kBrowserEngineLibrary in `directory` (the
// program's own folder, where it is built and installed). The first call
// loads it; a call after a failure tries again. A failure says which file
// and why: none there, it cannot be loaded (its own libraries missing), or it
// is of another build (`identity` differs). The library stays loaded until
// the program ends. Window thread only.
BrowserEngineSource BrowserEngineLibrary(QString directory,
                                         std::string identity = BrowserEngineIdentity());

}  // namespace quorvane::browser
