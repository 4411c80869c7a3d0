#pragma once

#include <QPointer>

#include "exam/ExamBrowser.h"

namespace quorvane::browser {

class BrowserControl;

// The exam flow's view of the embedded browser, which starts after the flow
// is made and is bound to it then. Until it is bound (and once it is gone)
// addresses go nowhere, the address read back is empty and reads fail.
// Window thread only; reads as PageDocument's.
class ExamPage : public exam::ExamBrowser {
  public:
    void Bind(BrowserControl& browser);

    void SetAddress(std::string_view address) override;
    std::string GetAddress() override;
    void ReadInnerText(ReadDone done) override;
    void ReadOuterHtml(ReadDone done) override;
    void RepeatFinishedProgressLater() override;

  private:
    // Fails the read, from the event queue, when no browser is bound.
    bool Unbound(ReadDone& done) const;

    QPointer<BrowserControl> browser_;
};

}  // namespace quorvane::browser
