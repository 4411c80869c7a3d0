#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "answer/Dispatcher.h"
#include "exam/ExamBrowser.h"

namespace quorvane::cli {

// A page's visible text as the browser delivers it: every line break (LF,
// CR LF or a lone CR) as CR LF, converted from UTF-8 to GBK.
std::string PageTextFromUtf8(std::string_view utf8);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// An "open page" made of two texts read from files. A read's text is posted
// to `dispatcher`, whose owner pumps it; the dispatcher must outlive it.
class PageFileBrowser : public exam::ExamBrowser {
  public:
    PageFileBrowser(answer::Dispatcher& dispatcher, std::string innerText, std::string outerHtml)
        : dispatcher_(dispatcher),
          innerText_(std::move(innerText)),
          outerHtml_(std::move(outerHtml)) {}

    void SetAddress(std::string_view) override {}
    std::string GetAddress() override { return {}; }
    void ReadInnerText(ReadDone done) override {
        dispatcher_.Post([done = std::move(done), text = innerText_] { done(text); });
    }
    void ReadOuterHtml(ReadDone done) override {
        dispatcher_.Post([done = std::move(done), text = outerHtml_] { done(text); });
    }
    // A file is always read.
    void RepeatFinishedProgressLater() override {}

  private:
    answer::Dispatcher& dispatcher_;
    std::string innerText_;
    std::string outerHtml_;
};

}  // namespace quorvane::cli
