#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "base/Expected.h"

namespace quorvane::exam {

// The embedded browser as the exam flow sees it. Window thread only.
//
// Reads do not wait: each hands its result to `done` later, from the window's
// own event queue, so no other window event runs inside a caller's handler.
class ExamBrowser {
  public:
    // The page's text in GBK, or why the page could not be read (none loaded,
    // between documents, a new document begun before it answered, no answer
    // in time), which is not the same as a page without text.
    using ReadDone = std::function<void(Expected<std::string>)>;

    virtual ~ExamBrowser() = default;

    // Starts loading the address (GBK).
    virtual void SetAddress(std::string_view address) = 0;
    // During a document-ready event: the address of the document just completed.
    virtual std::string GetAddress() = 0;
    // The page's visible text, every line break as CR LF. `done` runs once,
    // always after this call has returned (a read that cannot start fails
    // the same way), and never once the browser is gone.
    virtual void ReadInnerText(ReadDone done) = 0;
    // The page's mark-up; `done` as for ReadInnerText.
    virtual void ReadOuterHtml(ReadDone done) = 0;
    // A finished page (100) could not be read, and the engine reports nothing
    // after a load has finished: report 100 again later, unless a new report
    // or a new load comes first.
    virtual void RepeatFinishedProgressLater() = 0;
};

}  // namespace quorvane::exam
