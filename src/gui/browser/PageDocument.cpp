#include "browser/PageDocument.h"

#include <QEventLoop>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>

#include "browser/BrowserControl.h"
#include "qt/GbkQt.h"

namespace quorvane::browser {
namespace {

constexpr int kReadLimitMs = 1000;

// innerText separates lines with LF alone; the exam logic reads CR LF.
QString WithCrLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

}  // namespace

bool PageDocument::Bind(BrowserControl* browser) {
    browser_ = browser;
    return browser_ != nullptr && browser_->page() != nullptr && !browser_->url().isEmpty();
}

Expected<std::string> PageDocument::GetInnerText() {
    return Read("document.documentElement ? document.documentElement.innerText : ''", true);
}

Expected<std::string> PageDocument::GetOuterHtml() {
    // Exam sites match the mark-up in the form the Windows engine wrote it:
    // upper-case tag names and simple attribute values without quotes
    // ("target=_top>...</A>"). The engine here writes lower case and quotes
    // everything, so the mark-up is serialised in the old form instead.
    static const char* const kOldStyleOuterHtml = R"js((function () {
  var empty = {AREA:1, BASE:1, BR:1, COL:1, EMBED:1, HR:1, IMG:1, INPUT:1, LINK:1, META:1,
               PARAM:1, SOURCE:1, TRACK:1, WBR:1};
  function attribute(a) {
    return /^[A-Za-z0-9_.-]+$/.test(a.value) ? a.name + '=' + a.value
                                              : a.name + '="' + a.value.replace(/"/g, '&quot;') + '"';
  }
  function serialise(node) {
    if (node.nodeType === 3) {
      var parent = node.parentNode ? node.parentNode.nodeName : '';
      if (parent === 'SCRIPT' || parent === 'STYLE') return node.data;
      return node.data.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
    }
    if (node.nodeType === 8) return '<!--' + node.data + '-->';
    if (node.nodeType !== 1) return '';
    var tag = node.nodeName.toUpperCase();
    var text = '<' + tag;
    for (var i = 0; i < node.attributes.length; i++) text += ' ' + attribute(node.attributes[i]);
    text += '>';
    if (empty[tag]) return text;
    var children = tag === 'TEMPLATE' ? node.content.childNodes : node.childNodes;
    for (var j = 0; j < children.length; j++) text += serialise(children[j]);
    return text + '</' + tag + '>';
  }
  return document.documentElement ? serialise(document.documentElement) : '';
})())js";
    return Read(kOldStyleOuterHtml, false);
}

Expected<std::string> PageDocument::Read(const char* script, bool lineEndsAsCrLf) {
    if (browser_ == nullptr || browser_->page() == nullptr) {
        return Failure("no browser holds a page");
    }
    if (browser_->DocumentPending()) {
        return Failure("the page is between documents");
    }
    // The callback may come after this read gave up: it must not touch the
    // loop then, so both share a flag that outlives this call.
    struct Pending {
        QEventLoop loop;
        std::optional<QString> text;
        QMetaType answered;  // the type of the script's result
        bool done = false;
        bool replaced = false;  // a new document came first
        bool abandoned = false;
    };
    auto pending = std::make_shared<Pending>();
    browser_->page()->runJavaScript(QString::fromLatin1(script), QWebEngineScript::ApplicationWorld,
                                    [pending](const QVariant& result) {
                                        if (pending->abandoned) {
                                            return;
                                        }
                                        pending->answered = result.metaType();
                                        if (result.typeId() == QMetaType::QString) {
                                            pending->text = result.toString();
                                        }
                                        pending->done = true;
                                        pending->loop.quit();
                                    });
    if (!pending->done) {
        QTimer::singleShot(kReadLimitMs, &pending->loop, [loop = &pending->loop] { loop->quit(); });
        const QMetaObject::Connection replaced = QObject::connect(
            browser_, &BrowserControl::DocumentCreated, &pending->loop, [pending = pending.get()] {
                pending->replaced = true;
                pending->loop.quit();
            });
        pending->loop.exec();
        QObject::disconnect(replaced);
    }
    pending->abandoned = true;
    if (!pending->done && pending->replaced) {
        return Failure("the page began a new document before it answered");
    }
    if (!pending->done) {
        return Failure("the page gave no answer within " + std::to_string(kReadLimitMs) + " ms");
    }
    if (!pending->text) {
        const char* type = pending->answered.name();
        return Failure(std::string("the page answered with ") +
                       (type != nullptr ? type : "nothing") + ", not text");
    }
    // The bytes up to a NUL, as the program's texts end there.
    const std::string gbk = gui::ToGbk(lineEndsAsCrLf ? WithCrLf(*pending->text) : *pending->text);
    return gbk.substr(0, gbk.find('\0'));
}

}  // namespace quorvane::browser
