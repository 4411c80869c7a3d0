#include "browser/ExamPage.h"

#include "browser/BrowserControl.h"
#include "browser/PageDocument.h"

namespace quorvane::browser {

void ExamPage::SetAddress(std::string_view address) {
    browser_.SetAddress(address);
}

std::string ExamPage::GetAddress() {
    return browser_.GetAddress();
}

Expected<std::string> ExamPage::ReadInnerText() {
    PageDocument document;
    if (!document.Bind(&browser_)) {
        return Failure("no page is loaded");
    }
    return document.GetInnerText();
}

Expected<std::string> ExamPage::ReadOuterHtml() {
    PageDocument document;
    if (!document.Bind(&browser_)) {
        return Failure("no page is loaded");
    }
    return document.GetOuterHtml();
}

}  // namespace quorvane::browser
