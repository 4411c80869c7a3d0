/*
 * Builds the whole notice in its constructor: a white panel with a message and a button, centred
 * vertically between two stretches. The click is passed straight on as ReopenRequested, so whoever
 * connects to that signal does the reopening.
 */
#include "browser/StoppedPageNotice.h"

#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvane::browser {

StoppedPageNotice::StoppedPageNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("页面停止提示"));
    // The page's white, over the whole area the page had.
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    // The label inherits this, so a dark desktop theme cannot put light text on the white.
    palette.setColor(QPalette::WindowText, Qt::black);
    setPalette(palette);
    // A plain child widget does not paint its Window colour unless this is set.
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    auto* text = new QLabel(QStringLiteral("考试页面已停止运行（显示页面的浏览器进程意外结束）。\n"
                                           "已经取得的答案仍然保留，可以继续查看。"),
                            this);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(18);
    text->setFont(font);
    layout->addWidget(text);
    auto* reopen = new QPushButton(QStringLiteral("重新打开考试页面"), this);
    reopen->setObjectName(QStringLiteral("按钮重新打开页面"));
    reopen->setAccessibleName(QStringLiteral("重新打开考试页面"));
    layout->addWidget(reopen, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(reopen, &QPushButton::clicked, this, &StoppedPageNotice::ReopenRequested);
}

}  // namespace quorvane::browser
