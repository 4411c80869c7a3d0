/*
 * Wraps a web engine view so that each document that finishes loading, frames included, raises an
 * event with its address. ProgramProfile puts a script into the profile that logs a marker and the
 * document's address; Page picks such lines out of the console and hands the address to
 * OnDocumentComplete, which emits DocumentReady while GetAddress returns it. A control on a
 * profile without that script would load pages but raise no ready events.
 */
#include "browser/BrowserControl.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

#include "gui/GbkQt.h"

namespace quorvane::browser {
namespace {

// Each completed document reports itself from a script in an isolated world.
// The marker holds a token pages cannot know, so a page cannot fake a report.
QString ReadyMarker() {
    // Static, because the injected script and the console check must use the same token throughout
    // the run.
    static const QString marker =
        QStringLiteral("quorvane-ready-%1:")
            .arg(QRandomGenerator::system()->generate64(), 16, 16, QChar('0'));
    return marker;
}

QWebEngineScript ReadyScript() {
    QWebEngineScript script;
    script.setName(QStringLiteral("quorvane-document-ready"));
    // This point usually comes before the load event, so the script waits for that event unless
    // the document is already complete.
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setRunsOnSubFrames(true);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setSourceCode(
        QStringLiteral("(function () {"
                       "  function report() { console.log('%1' + window.location.href); }"
                       "  if (document.readyState === 'complete') { report(); }"
                       "  else { window.addEventListener('load', report, { once: true }); }"
                       "})();")
            .arg(ReadyMarker()));
    return script;
}

}  // namespace

// Silent: no dialogs of the engine's own; document reports come back through
// the console.
class BrowserControl::Page : public QWebEnginePage {
  public:
    Page(QWebEngineProfile* profile, BrowserControl* control)
        : QWebEnginePage(profile, control), control_(control) {}

  protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (message.startsWith(ReadyMarker())) {
            control_->OnDocumentComplete(message.mid(ReadyMarker().size()));
        }
    }
    void javaScriptAlert(const QUrl&, const QString&) override {}
    bool javaScriptConfirm(const QUrl&, const QString&) override { return false; }
    bool javaScriptPrompt(const QUrl&, const QString&, const QString&, QString*) override {
        return false;
    }

  private:
    BrowserControl* control_;
};

QWebEngineProfile* ProgramProfile(QObject* owner) {
    auto* profile = new QWebEngineProfile(QStringLiteral("quorvane"), owner);
    profile->scripts()->insert(ReadyScript());
    return profile;
}

BrowserControl::BrowserControl(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent) {
    auto* page = new Page(profile, this);
    setPage(page);
    setZoomFactor(1.0);  // the medium text size
    connect(this, &QWebEngineView::loadProgress, this, &BrowserControl::PageProgress);
    // loadProgress(100) comes before images and frames are done; the finished load reports 100
    // again.
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) { emit PageProgress(100); });
}

void BrowserControl::SetAddress(std::string_view address) {
    setUrl(QUrl::fromUserInput(gui::FromGbk(address)));
}

std::string BrowserControl::GetAddress() const {
    return gui::ToGbk(inReadyEvent_ ? readyAddress_ : url().toString());
}

// A DocumentReady handler may run a nested event loop, as PageDocument::Read does, and a second
// document can report meanwhile. Saving and restoring lets the first handler read its own address
// again afterwards. A queued handler would run after the restore, too late for that address.
void BrowserControl::OnDocumentComplete(const QString& address) {
    const QString outerAddress = readyAddress_;
    const bool outerInReadyEvent = inReadyEvent_;
    readyAddress_ = address;
    inReadyEvent_ = true;
    emit DocumentReady();
    readyAddress_ = outerAddress;
    inReadyEvent_ = outerInReadyEvent;
}

}  // namespace quorvane::browser
