#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "exam/ExamBrowser.h"

namespace quorvane::cli {

// A page's visible text as the browser delivers it: every line break (LF,
// CR LF or a lone CR) as CR LF, converted from UTF-8 to GBK.
std::string PageTextFromUtf8(std::string_view utf8);

// The whole file, or nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// An "open page" made of two texts read from files.
class PageFileBrowser : public exam::ExamBrowser {
  public:
    PageFileBrowser(std::string innerText, std::string outerHtml)
        : innerText_(std::move(innerText)), outerHtml_(std::move(outerHtml)) {}

    void SetAddress(std::string_view) override {}
    std::string GetAddress() override { return {}; }
    Expected<std::string> ReadInnerText() override { return innerText_; }
    Expected<std::string> ReadOuterHtml() override { return outerHtml_; }

  private:
    std::string innerText_;
    std::string outerHtml_;
};

}  // namespace quorvane::cli
