#include "browser/PageDocument.h"

#include <QPointer>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <memory>
#include <utility>

#include "browser/BrowserControl.h"
#include "qt/GbkQt.h"

namespace quorvane::browser::page_document {
namespace {

constexpr int kReadLimitMs = 1000;

// innerText separates lines with LF alone; the exam logic reads CR LF.
QString WithCrLf(QString text) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

// Hands `result` to `done` from the event queue, unless `browser` goes first.
void Deliver(QObject& browser, ReadDone done, Expected<std::string> result) {
    QTimer::singleShot(0, &browser, [done = std::move(done), result = std::move(result)]() mutable {
        done(std::move(result));
    });
}

void Read(BrowserControl& browser, const char* script, bool lineEndsAsCrLf, ReadDone done) {
    if (browser.page() == nullptr || browser.url().isEmpty()) {
        Deliver(browser, std::move(done), Failure("no page is loaded"));
        return;
    }
    if (browser.DocumentPending()) {
        Deliver(browser, std::move(done), Failure("the page is between documents"));
        return;
    }
    // Whichever comes first ends the read: the page's answer, a new document,
    // the time limit. The script's callback may come after the others.
    struct Pending {
        ReadDone done;
        QTimer limit;
        QMetaObject::Connection replaced;
        QMetaObject::Connection stopped;
        bool sent = false;  // runJavaScript returned: its callback comes from the event loop
        bool finished = false;
    };
    auto pending = std::make_shared<Pending>();
    pending->done = std::move(done);
    // Untyped: the script's callback may come while the browser is being
    // destroyed, when it is no longer a BrowserControl.
    const QPointer<QObject> control(&browser);
    // The page's text, come from the event loop, goes to `done` at once: a
    // posted hand-over would wait behind the window's repaint, some 5-10 ms
    // at every Initialize. Failures are posted, so that none arriving while
    // the browser is being destroyed (the engine then ends the script's wait
    // with nothing) reaches `done`.
    const auto finish = [control](Pending& read, Expected<std::string> result, bool atOnce) {
        if (read.finished) {
            return;
        }
        read.finished = true;
        read.limit.stop();
        QObject::disconnect(read.replaced);
        QObject::disconnect(read.stopped);
        if (!control) {
            return;
        }
        if (atOnce && result) {
            read.done(std::move(result));
        } else {
            Deliver(*control, std::move(read.done), std::move(result));
        }
    };
    const std::weak_ptr<Pending> weak = pending;
    pending->limit.setSingleShot(true);
    QObject::connect(&pending->limit, &QTimer::timeout, [weak, finish] {
        if (const std::shared_ptr<Pending> read = weak.lock()) {
            finish(
                *read,
                Failure("the page gave no answer within " + std::to_string(kReadLimitMs) + " ms"),
                false);
        }
    });
    pending->replaced =
        QObject::connect(&browser, &BrowserControl::DocumentCreated, &browser, [weak, finish] {
            if (const std::shared_ptr<Pending> read = weak.lock()) {
                finish(*read, Failure("the page began a new document before it answered"), false);
            }
        });
    // A renderer that ended never answers: the read ends with it, not a
    // second later, so what waits behind it goes on at once.
    pending->stopped =
        QObject::connect(&browser, &BrowserControl::PageStopped, &browser, [weak, finish] {
            if (const std::shared_ptr<Pending> read = weak.lock()) {
                finish(*read, Failure("the page stopped before it answered"), false);
            }
        });
    pending->limit.start(kReadLimitMs);
    browser.page()->runJavaScript(
        QString::fromLatin1(script), QWebEngineScript::ApplicationWorld,
        [pending, finish, lineEndsAsCrLf](const QVariant& result) {
            if (result.typeId() != QMetaType::QString) {
                const char* type = result.metaType().name();
                finish(*pending,
                       Failure(std::string("the page answered with ") +
                               (type != nullptr ? type : "nothing") + ", not text"),
                       false);
                return;
            }
            // The bytes up to a NUL, as the program's texts end there.
            const QString text = result.toString();
            const std::string gbk = gui::ToGbk(lineEndsAsCrLf ? WithCrLf(text) : text);
            finish(*pending, gbk.substr(0, gbk.find('\0')), pending->sent);
        });
    pending->sent = true;
}

}  // namespace

void ReadInnerText(BrowserControl& browser, ReadDone done) {
    Read(browser, "document.documentElement ? document.documentElement.innerText : ''", true,
         std::move(done));
}

void ReadOuterHtml(BrowserControl& browser, ReadDone done) {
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
    Read(browser, kOldStyleOuterHtml, false, std::move(done));
}

}  // namespace quorvane::browser::page_document
