#pragma once

#include "exam/ExamBrowser.h"

namespace quorvane::browser {

class BrowserControl;

// The exam flow's view of the embedded browser. Window thread only; the
// browser must outlive it. Reads wait as PageDocument's do.
class ExamPage : public exam::ExamBrowser {
  public:
    explicit ExamPage(BrowserControl& browser) : browser_(browser) {}

    void SetAddress(std::string_view address) override;
    std::string GetAddress() override;
    Expected<std::string> ReadInnerText() override;
    Expected<std::string> ReadOuterHtml() override;

  private:
    BrowserControl& browser_;
};

}  // namespace quorvane::browser
