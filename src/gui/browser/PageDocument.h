#pragma once

#include <QPointer>
#include <string>

#include "base/Expected.h"

namespace quorvane::browser {

class BrowserControl;

// One read of the loaded page: bind to the browser, ask for one text, drop it.
// A read waits in a nested event loop for at most one second, so pending
// window events (another progress event among them) may run meanwhile. It
// fails at once while a load waits for its new document, and ends early,
// failed, when a new document begins during the wait: a read sent to the
// document before never answers. Every failure (nothing bound, between
// documents, no answer in time, a result that is not text) gives its reason,
// never an empty text.
class PageDocument {
  public:
    // True when the browser holds a page to read.
    bool Bind(BrowserControl* browser);
    // The page's visible text, GBK, every line break as CR LF.
    Expected<std::string> GetInnerText();
    // The page's mark-up, GBK.
    Expected<std::string> GetOuterHtml();

  private:
    Expected<std::string> Read(const char* script, bool lineEndsAsCrLf);

    QPointer<BrowserControl> browser_;
};

}  // namespace quorvane::browser
