/*
 * Resolves the engine's entry point from a shared library on the first call and hands back the
 * remembered engine afterwards.
 */
#include "browser/BrowserEngineLibrary.h"

#include <QLibrary>
#include <memory>
#include <utility>

namespace quorvane::browser {

BrowserEngineSource BrowserEngineLibrary(QString directory, std::string identity) {
    // Shared by every copy of the returned function, so one load serves them all; a failure leaves
    // it null.
    auto loaded = std::make_shared<BrowserEngine*>(nullptr);
    return [directory = std::move(directory), identity = std::move(identity),
            loaded]() -> Expected<BrowserEngine*> {
        if (*loaded != nullptr) {
            return *loaded;
        }
        // Destroying this local QLibrary does not unload the library, so the engine's code stays
        // in place after the return.
        QLibrary library(directory + QLatin1Char('/') + kBrowserEngineLibrary);
        using Entry = BrowserEngine* (*)(const char*);
        const auto entry = reinterpret_cast<Entry>(library.resolve("quorvane_browser_engine"));
        if (entry == nullptr) {
            return Failure(library.errorString().toStdString());
        }
        *loaded = entry(identity.c_str());
        if (*loaded == nullptr) {
            return Failure(library.fileName().toStdString() + " is of another build than " +
                           identity);
        }
        return *loaded;
    };
}

}  // namespace quorvane::browser
