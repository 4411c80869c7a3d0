#pragma once

#include <QWidget>
#include <map>
#include <string>
#include <variant>

#include "exam/ExamView.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace quorvane::app {

// The main window's controls as the exam flow sees them: each design name
// maps to the one widget that carries it, registered with its kind, so that
// texts go to the right property without guessing from the widget.
//
// Window thread only. The widgets are not owned: the window owns them, and
// the program's composition root this view, which outlives them but is not
// used once they are gone. A name that was never registered is a programming
// error, not a state of the window: every call with it throws
// std::out_of_range naming it (the window's tests ask for every control of
// its table), rather than doing nothing unnoticed.
class WidgetExamView : public exam::ExamView {
  public:
    // A widget without text of its own (a picture, the browser): its text is
    // empty and setting one does nothing.
    using Control = std::variant<QLineEdit*, QPlainTextEdit*, QLabel*, QAbstractButton*, QWidget*>;

    // Registers the widget under `name`, which must not be registered yet
    // (std::logic_error) and must outlive the view, as the widget must.
    void Add(exam::control::Name name, Control widget);
    // The widget registered under `name`.
    QWidget& Widget(exam::control::Name name) const;

    bool IsEnabled(exam::control::Name control) const override;
    void SetEnabled(exam::control::Name control, bool enabled) override;
    // Not hidden by the program, whether or not the window is on screen.
    bool IsVisible(exam::control::Name control) const override;
    void SetVisible(exam::control::Name control, bool visible) override;
    int LeftEdge(exam::control::Name control) const override;
    void SetLeftEdge(exam::control::Name control, int left) override;
    // The answer box's paragraphs come back joined by CR LF, as they were set.
    std::string Text(exam::control::Name control) const override;
    void SetText(exam::control::Name control, std::string_view text) override;
    void AppendText(exam::control::Name control, std::string_view text) override;

  private:
    const Control& Find(exam::control::Name name) const;

    std::map<std::string, Control, std::less<>> controls_;
};

}  // namespace quorvane::app
