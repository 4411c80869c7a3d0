#pragma once

#include <QPointer>
#include <optional>
#include <string>

namespace quorvane::browser {

class BrowserControl;

// One read of the loaded page: bind to the browser, ask for one text, drop it.
// A read waits in a nested event loop for at most one second, so pending
// window events (another progress event among them) may run meanwhile. Every
// failure (nothing bound, no answer in time, a result that is not text) gives
// nothing, never an empty text.
class PageDocument {
  public:
    // True when the browser holds a page to read.
    bool Bind(BrowserControl* browser);
    // The page's visible text, GBK, every line break as CR LF.
    std::optional<std::string> GetInnerText();
    // The page's mark-up, GBK.
    std::optional<std::string> GetOuterHtml();

  private:
    std::optional<std::string> Read(const char* script, bool lineEndsAsCrLf);

    QPointer<BrowserControl> browser_;
};

}  // namespace quorvane::browser
