#include "browser/ExamPage.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

#include "browser/BrowserControl.h"
#include "browser/PageDocument.h"

namespace quorvane::browser {

void ExamPage::Bind(BrowserControl& browser) {
    browser_ = &browser;
}

void ExamPage::SetAddress(std::string_view address) {
    if (browser_ != nullptr) {
        browser_->SetAddress(address);
    }
}

std::string ExamPage::GetAddress() {
    return browser_ != nullptr ? browser_->GetAddress() : std::string();
}

bool ExamPage::Unbound(ReadDone& done) const {
    if (browser_ != nullptr) {
        return false;
    }
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [done = std::move(done)] { done(Failure("no browser holds a page")); });
    return true;
}

void ExamPage::ReadInnerText(ReadDone done) {
    if (!Unbound(done)) {
        page_document::ReadInnerText(*browser_, std::move(done));
    }
}

void ExamPage::ReadOuterHtml(ReadDone done) {
    if (!Unbound(done)) {
        page_document::ReadOuterHtml(*browser_, std::move(done));
    }
}

void ExamPage::RepeatFinishedProgressLater() {
    if (browser_ != nullptr) {
        browser_->RepeatFinishedProgressLater();
    }
}

}  // namespace quorvane::browser
