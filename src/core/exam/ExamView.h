#pragma once

#include <string>
#include <string_view>

#include "exam/ExamControls.h"

namespace quorvane::exam {

// The main window as the exam flow sees it: controls addressed by their design
// names, texts in GBK. The main window implements it; tests record through a fake.
class ExamView {
  public:
    virtual ~ExamView() = default;

    virtual bool IsEnabled(control::Name control) const = 0;
    virtual void SetEnabled(control::Name control, bool enabled) = 0;
    virtual bool IsVisible(control::Name control) const = 0;
    virtual void SetVisible(control::Name control, bool visible) = 0;
    virtual int LeftEdge(control::Name control) const = 0;
    virtual void SetLeftEdge(control::Name control, int left) = 0;
    virtual std::string Text(control::Name control) const = 0;
    virtual void SetText(control::Name control, std::string_view text) = 0;
    // Appends at the end; the caret moves there and the box scrolls to it.
    virtual void AppendText(control::Name control, std::string_view text) = 0;
};

}  // namespace quorvane::exam
