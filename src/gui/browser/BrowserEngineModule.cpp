// The entry point of the library quorvane-browser, which the program loads
// when it makes its first browser (browser/BrowserEngineLibrary.h).
#include <QtGlobal>

#include "browser/BrowserEngineLibrary.h"
#include "browser/WebBrowserEngine.h"

// The engine, or null when `identity` is not this build's: a library left
// from another build must not be driven through a different interface.
extern "C" Q_DECL_EXPORT quorvane::browser::BrowserEngine* quorvane_browser_engine(
    const char* identity) {
    if (identity == nullptr || quorvane::browser::BrowserEngineIdentity() != identity) {
        return nullptr;
    }
    return &quorvane::browser::WebBrowserEngine();
}
