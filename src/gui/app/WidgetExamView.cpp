/*
 * Lets the exam flow read and change Qt widgets by design name, with GBK text on its side and
 * QString on the widgets' side. Add() fills the map, and every other call goes through Find(),
 * which throws for an unknown name. State and position use the common QWidget, while the text
 * methods visit the variant to reach the property that fits the widget's kind.
 */
#include "app/WidgetExamView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <stdexcept>

#include "qt/GbkQt.h"

namespace quorvane::app {
namespace {

// The plain-text box keeps paragraphs, not CR LF; the exam texts use CR LF.
QString ForTextBox(std::string_view gbk) {
    QString text = gui::FromGbk(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Joins several lambdas into one visitor by inheriting their call operators. Overload resolution
// prefers a handler for the exact kind to one that needs a conversion to the base class, so the
// QWidget handler gets only what was registered as a plain QWidget*.
template <typename... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

QWidget* AsWidget(const WidgetExamView::Control& control) {
    // The conversion to the base class needs the full widget classes, hence the includes above;
    // the header only declares them.
    return std::visit([](auto* widget) -> QWidget* { return widget; }, control);
}

}  // namespace

void WidgetExamView::Add(exam::control::Name name, Control widget) {
    // emplace() leaves an existing entry alone and returns false, so after the throw the first
    // widget is still the registered one.
    if (!controls_.emplace(std::string(name), widget).second) {
        throw std::logic_error("control registered twice: " + std::string(name));
    }
}

const WidgetExamView::Control& WidgetExamView::Find(exam::control::Name name) const {
    // The map's std::less<> compares `name` with the keys directly, without making a std::string
    // for each lookup.
    const auto found = controls_.find(name);
    if (found == controls_.end()) {
        throw std::out_of_range("no control named " + std::string(name));
    }
    return found->second;
}

QWidget& WidgetExamView::Widget(exam::control::Name name) const {
    return *AsWidget(Find(name));
}

bool WidgetExamView::IsEnabled(exam::control::Name control) const {
    return Widget(control).isEnabled();
}

void WidgetExamView::SetEnabled(exam::control::Name control, bool enabled) {
    Widget(control).setEnabled(enabled);
}

bool WidgetExamView::IsVisible(exam::control::Name control) const {
    // isVisible() would also be false while a parent is hidden, for instance before the window is
    // first shown.
    return !Widget(control).isHidden();
}

void WidgetExamView::SetVisible(exam::control::Name control, bool visible) {
    Widget(control).setVisible(visible);
}

int WidgetExamView::LeftEdge(exam::control::Name control) const {
    return Widget(control).x();
}

void WidgetExamView::SetLeftEdge(exam::control::Name control, int left) {
    QWidget& widget = Widget(control);
    widget.move(left, widget.y());
}

std::string WidgetExamView::Text(exam::control::Name control) const {
    return std::visit(Overloaded{
                          [](const QLineEdit* line) { return gui::ToGbk(line->text()); },
                          [](const QPlainTextEdit* box) {
                              QString text = box->toPlainText();
                              // Undoes ForTextBox: "a\r\nb" is kept in the box as "a\nb" and
                              // leaves here as "a\r\nb" again.
                              text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
                              return gui::ToGbk(text);
                          },
                          [](const QLabel* label) { return gui::ToGbk(label->text()); },
                          [](const QAbstractButton* button) { return gui::ToGbk(button->text()); },
                          [](const QWidget*) { return std::string(); },
                      },
                      Find(control));
}

void WidgetExamView::SetText(exam::control::Name control, std::string_view text) {
    std::visit(Overloaded{
                   [text](QLineEdit* line) { line->setText(gui::FromGbk(text)); },
                   [text](QPlainTextEdit* box) { box->setPlainText(ForTextBox(text)); },
                   [text](QLabel* label) { label->setText(gui::FromGbk(text)); },
                   [text](QAbstractButton* button) { button->setText(gui::FromGbk(text)); },
                   [](QWidget*) {},
               },
               Find(control));
}

void WidgetExamView::AppendText(exam::control::Name control, std::string_view text) {
    std::visit(Overloaded{
                   [text](QLineEdit* line) { line->setText(line->text() + gui::FromGbk(text)); },
                   [text](QPlainTextEdit* box) {
                       // Text is inserted at the cursor and replaces a selection. Moving to the
                       // end first drops the user's selection and position, so nothing is
                       // overwritten and the text is truly appended.
                       box->moveCursor(QTextCursor::End);
                       box->insertPlainText(ForTextBox(text));
                       box->moveCursor(QTextCursor::End);
                       // Scrolls the box to the text just added.
                       box->ensureCursorVisible();
                   },
                   [text](QLabel* label) { label->setText(label->text() + gui::FromGbk(text)); },
                   [text](QAbstractButton* button) {
                       button->setText(button->text() + gui::FromGbk(text));
                   },
                   [](QWidget*) {},
               },
               Find(control));
}

}  // namespace quorvane::app
