/*
 * Shows a fixed-size window of its own whose embedded browser opens the search address made from
 * the engine and the question.
 */
#include "browser/AnswerSearchWindow.h"

#include <QResizeEvent>

#include "browser/BrowserControl.h"
#include "browser/UrlEncode.h"
#include "qt/GbkQt.h"
#include "text/GbkLiteral.h"

namespace quorvane::browser {

AnswerSearchWindow::AnswerSearchWindow(QWebEngineProfile* profile, std::string_view searchEngine,
                                       std::string_view question)
    : QWidget(nullptr, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) {
    setObjectName(QStringLiteral("AnswerSearchWindow"));
    // Closing the window deletes it, so it must be created with new, and pointers to it dangle
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("答案查询"));
    setGeometry(50, 50, 790, 520);
    setFixedSize(size());
    browser_ = new BrowserControl(profile, this);
    browser_->setObjectName(QStringLiteral("超文本浏览框1"));
    browser_->setGeometry(-4, 2, 784, 487);
    browser_->SetAddress(AnswerSearchAddress(searchEngine, question));
}

// Qt holds back a hidden widget's resize event until it is shown, so browser_ is set by then and
// grows from 784 by 487 to 790 by 520.
void AnswerSearchWindow::resizeEvent(QResizeEvent* event) {
    // The control keeps its left and top of -4 and 2 and spans the client size.
    browser_->resize(event->size());
    QWidget::resizeEvent(event);
}

}  // namespace quorvane::browser
