#include "browser/PageDocument.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

#include "browser/BrowserControl.h"
#include "gui/GbkQt.h"

namespace quorvane::browser {
namespace {

constexpr int kReadLimitMs = 1000;

// innerText separates lines with LF alone; the exam logic reads CR LF.
QString WithCrLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QChar('\r'), QChar('\n'));
    text.replace(QChar('\n'), QStringLiteral("\r\n"));
    return text;
}

}  // namespace

bool PageDocument::Bind(BrowserControl* browser) {
    browser_ = browser;
    return browser_ != nullptr && browser_->page() != nullptr && !browser_->url().isEmpty();
}

std::string PageDocument::GetInnerText() {
    return Read("document.documentElement ? document.documentElement.innerText : ''", true);
}

std::string PageDocument::GetOuterHtml() {
    return Read("document.documentElement ? document.documentElement.outerHTML : ''", false);
}

std::string PageDocument::Read(const char* script, bool lineEndsAsCrLf) {
    if (browser_ == nullptr || browser_->page() == nullptr) {
        return {};
    }
    // The callback may come after this read gave up: it must not touch the
    // loop then, so both share a flag that outlives this call.
    struct Pending {
        QEventLoop loop;
        QString text;
        bool done = false;
        bool abandoned = false;
    };
    auto pending = std::make_shared<Pending>();
    browser_->page()->runJavaScript(QString::fromLatin1(script), QWebEngineScript::ApplicationWorld,
                                    [pending](const QVariant& result) {
                                        if (pending->abandoned) {
                                            return;
                                        }
                                        if (result.typeId() == QMetaType::QString) {
                                            pending->text = result.toString();
                                        }
                                        pending->done = true;
                                        pending->loop.quit();
                                    });
    if (!pending->done) {
        QTimer::singleShot(kReadLimitMs, &pending->loop, [loop = &pending->loop] { loop->quit(); });
        pending->loop.exec();
    }
    pending->abandoned = true;
    const QString text = pending->text;
    // The bytes up to a NUL, as the program's texts end there.
    const std::string gbk = gui::ToGbk(lineEndsAsCrLf ? WithCrLf(text) : text);
    return gbk.substr(0, gbk.find('\0'));
}

}  // namespace quorvane::browser
