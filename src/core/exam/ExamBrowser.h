#pragma once

#include <optional>
#include <string>
#include <string_view>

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
    // The page's visible text in GBK with every line break as CR LF. Nothing
    // when the page could not be read (none loaded, or no answer in time),
    // which is not the same as a page without text.
    virtual std::optional<std::string> ReadInnerText() = 0;
    // The page's mark-up in GBK; nothing when the page could not be read.
    virtual std::optional<std::string> ReadOuterHtml() = 0;
};

}  // namespace quorvane::exam
