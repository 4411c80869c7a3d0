#pragma once

#include <QPointer>
#include <QWidget>

#include "browser/BrowserEngine.h"
#include "exam/ExamBrowser.h"

namespace quorvane::browser {

// The exam flow's view of the embedded browser, which starts after the flow
// is made and is bound to it then. Until it is bound (and once it is gone)
// addresses go nowhere, the address read back is empty and reads fail.
// Window thread only; reads as PageDocument's.
class ExamPage : public exam::ExamBrowser {
  public:
    void Bind(ExamBrowserView& browser);

    void SetAddress(std::string_view address) override;
    std::string GetAddress() override;
    void ReadInnerText(ReadDone done) override;
    void ReadOuterHtml(ReadDone done) override;
    void RepeatFinishedProgressLater() override;

  private:
    // Fails the read, from the event queue, when no browser is bound.
    bool Unbound(ReadDone& done) const;

    ExamBrowserView* browser_ = nullptr;
    QPointer<QWidget> alive_;  // the browser's widget, which owns it

    ExamBrowserView* Bound() const { return alive_ != nullptr ? browser_ : nullptr; }
};

}  // namespace quorvane::browser
