#pragma once

#include "browser/BrowserEngine.h"

namespace quorvane::browser {

// The web engine's side of the program (BrowserControl, the page reads, the
// answer search window) behind BrowserEngine: what the library
// quorvane-browser gives the program, and what tests and tools that link the
// engine in take directly. Window thread only; made on the first call (which
// sets Qt Quick's software renderer, before any view exists), it lives until
// the program ends.
BrowserEngine& WebBrowserEngine();

// WebBrowserEngine() as a window's source of its engine.
inline BrowserEngineSource LinkedBrowserEngine() {
    return []() -> Expected<BrowserEngine*> { return &WebBrowserEngine(); };
}

}  // namespace quorvane::browser
