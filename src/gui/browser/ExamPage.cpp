/*
 * Forwards the exam flow's page calls to the bound browser, checking first that its widget still
 * exists.
 */
#include "browser/ExamPage.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

namespace quorvane::browser {

void ExamPage::Bind(ExamBrowserView& browser) {
    browser_ = &browser;
    // Turns null when the widget is deleted, so Bound() then gives null instead of a dangling
    // browser_.
    alive_ = &browser.Widget();
}

void ExamPage::SetAddress(std::string_view address) {
    if (ExamBrowserView* browser = Bound()) {
        browser->SetAddress(address);
    }
}

std::string ExamPage::GetAddress() {
    ExamBrowserView* browser = Bound();
    return browser != nullptr ? browser->GetAddress() : std::string();
}

bool ExamPage::Unbound(ReadDone& done) const {
    if (Bound() != nullptr) {
        return false;
    }
    // The application is the context because there is no browser to post to. `done` is moved from
    // only on this path, so after false the caller can still pass it on.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [done = std::move(done)] { done(Failure("no browser holds a page")); });
    return true;
}

void ExamPage::ReadInnerText(ReadDone done) {
    if (!Unbound(done)) {
        browser_->ReadInnerText(std::move(done));
    }
}

void ExamPage::ReadOuterHtml(ReadDone done) {
    if (!Unbound(done)) {
        browser_->ReadOuterHtml(std::move(done));
    }
}

void ExamPage::RepeatFinishedProgressLater() {
    if (ExamBrowserView* browser = Bound()) {
        browser->RepeatFinishedProgressLater();
    }
}

}  // namespace quorvane::browser
