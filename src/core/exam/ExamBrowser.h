#pragma once

#include <string>
#include <string_view>

#include "base/Expected.h"

namespace quorvane::exam {

// The embedded browser as the exam flow sees it. Reading the page may run
// pending window events (another progress event among them) before it returns,
// so callers read into a local first and apply their own result afterwards.
class ExamBrowser {
  public:
    virtual ~ExamBrowser() = default;

    // Starts loading the address (GBK).
    virtual void SetAddress(std::string_view address) = 0;
    // During a document-ready event: the address of the document just completed.
    virtual std::string GetAddress() = 0;
    // The page's visible text in GBK with every line break as CR LF, or why
    // the page could not be read (none loaded, no answer in time), which is
    // not the same as a page without text.
    virtual Expected<std::string> ReadInnerText() = 0;
    // The page's mark-up in GBK, or why the page could not be read.
    virtual Expected<std::string> ReadOuterHtml() = 0;
};

}  // namespace quorvane::exam
