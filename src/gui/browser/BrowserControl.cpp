#include "browser/BrowserControl.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>

#include "qt/GbkQt.h"

namespace quorvane::browser {
namespace {

// Each document reports itself from scripts in an isolated world: when it is
// created (the main frame's only) and when it is complete. The markers hold a
// token pages cannot know, so a page cannot fake a report.
QString Token() {
    static const QString token = QStringLiteral("%1").arg(QRandomGenerator::system()->generate64(),
                                                          16, 16, QLatin1Char('0'));
    return token;
}

QString ReadyMarker() {
    static const QString marker = QStringLiteral("quorvane-ready-%1:").arg(Token());
    return marker;
}

QString CreatedMarker() {
    static const QString marker = QStringLiteral("quorvane-created-%1").arg(Token());
    return marker;
}

// A report script: it runs in the isolated world, where pages cannot reach it.
QWebEngineScript ReportScript(const QString& name, QWebEngineScript::InjectionPoint point,
                              bool onSubFrames, const QString& source) {
    QWebEngineScript script;
    script.setName(name);
    script.setInjectionPoint(point);
    script.setRunsOnSubFrames(onSubFrames);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setSourceCode(source);
    return script;
}

QWebEngineScript CreatedScript() {
    return ReportScript(QStringLiteral("quorvane-document-created"),
                        QWebEngineScript::DocumentCreation, false,
                        QStringLiteral("console.log('%1');").arg(CreatedMarker()));
}

QWebEngineScript ReadyScript() {
    return ReportScript(
        QStringLiteral("quorvane-document-ready"), QWebEngineScript::DocumentReady, true,
        QStringLiteral("(function () {"
                       "  function report() { console.log('%1' + window.location.href); }"
                       "  if (document.readyState === 'complete') { report(); }"
                       "  else { window.addEventListener('load', report, { once: true }); }"
                       "})();")
            .arg(ReadyMarker()));
}

QString CauseOf(QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
    const QString how =
        status == QWebEnginePage::CrashedTerminationStatus  ? QStringLiteral("crashed")
        : status == QWebEnginePage::KilledTerminationStatus ? QStringLiteral("was killed")
                                                            : QStringLiteral("ended abnormally");
    return QStringLiteral("the page's renderer process %1 (exit status %2)").arg(how).arg(exitCode);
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
        } else if (message == CreatedMarker()) {
            control_->documentPending_ = false;
            emit control_->DocumentCreated();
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

BrowserControl* ControlOf(ExamBrowserView& browser) {
    return qobject_cast<BrowserControl*>(&browser.Widget());
}

QWebEngineProfile* ProgramProfile(QObject* owner) {
    auto* profile = new QWebEngineProfile(QStringLiteral("quorvane"), owner);
    profile->scripts()->insert(ReadyScript());
    profile->scripts()->insert(CreatedScript());
    return profile;
}

BrowserControl::BrowserControl(QWebEngineProfile* profile, QWidget* parent)
    : QWebEngineView(parent) {
    auto* page = new Page(profile, this);
    setPage(page);
    setZoomFactor(1.0);  // the medium text size
    repeatTimer_.setSingleShot(true);
    connect(&repeatTimer_, &QTimer::timeout, this, [this] {
        // A report still waiting in the queue takes the repeat's place: its
        // delivery reads the page anyway.
        if (pending_.empty() && reachedFull_) {
            Enqueue({false, 100, {}});
        }
    });
    connect(
        page, &QWebEnginePage::renderProcessTerminated, this,
        [this](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode) {
            if (status == QWebEnginePage::NormalTerminationStatus) {
                return;
            }
            // Reads of a page without a renderer can only time out: no
            // report is handed on, and none repeated, until a load starts.
            stopped_ = true;
            stoppedAddress_ = url();
            documentPending_ = false;
            reachedFull_ = false;
            repeatTimer_.stop();
            pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                          [](const Report& report) { return !report.ready; }),
                           pending_.end());
            emit PageStopped(CauseOf(status, exitCode));
        },
        Qt::QueuedConnection);
    // Progress belongs to a load. The engine reports loadProgress(100) before
    // images and frames are done and may then report a lower value again (a
    // late subresource); once a load has reached 100 it stays there until the
    // next load starts, and the finished load reports 100 once more.
    connect(this, &QWebEngineView::loadStarted, this, [this] {
        stopped_ = false;
        documentPending_ = true;
        reachedFull_ = false;
        repeatTimer_.stop();
        repeatDelayMs_ = 0;
    });
    connect(this, &QWebEngineView::loadProgress, this, [this](int percent) {
        if (reachedFull_ && percent < 100) {
            return;
        }
        reachedFull_ = percent >= 100;
        Enqueue({false, percent, {}});
    });
    connect(this, &QWebEngineView::loadFinished, this, [this](bool) {
        documentPending_ = false;  // whatever shows now is the document there is
        reachedFull_ = true;
        Enqueue({false, 100, {}});
    });
}

void BrowserControl::RepeatFinishedProgressLater() {
    constexpr int kFirstRepeatMs = 100;
    constexpr int kLongestRepeatMs = 2000;
    repeatDelayMs_ =
        repeatDelayMs_ == 0 ? kFirstRepeatMs : std::min(2 * repeatDelayMs_, kLongestRepeatMs);
    repeatTimer_.start(repeatDelayMs_);
}

void BrowserControl::ReopenStoppedPage() {
    if (stoppedAddress_.isValid()) {
        setUrl(stoppedAddress_);
    }
}

void BrowserControl::Enqueue(Report report) {
    if (stopped_) {
        return;
    }
    pending_.push_back(std::move(report));
    if (deliveryScheduled_) {
        return;  // the delivery posted, or the one under way, takes it
    }
    deliveryScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        DeliverPending();
        deliveryScheduled_ = false;
    });
}

void BrowserControl::DeliverPending() {
    // A progress handler reads the page and waits for the engine meanwhile, so
    // the next reports arrive inside it. Handled there, an older report would
    // finish last and its result would overwrite the newer ones' (a 70 over
    // the 100 that followed it). Reports that arrive during a delivery are
    // handed over after it, in order.
    while (!pending_.empty()) {
        Report next = std::move(pending_.front());
        pending_.pop_front();
        if (!next.ready) {
            // A repeat stands in for a report whose page went unread; a newer
            // report takes its place (its handler asks again if it, too,
            // cannot read). A repeat after a read that succeeded would be
            // taken for the page loading again, and would reset an exam
            // already under way.
            repeatTimer_.stop();
            emit PageProgress(next.percent);
            continue;
        }
        // Reports never nest (a report that arrives meanwhile waits in the
        // queue), so there is no outer ready event to restore.
        readyAddress_ = next.readyAddress;
        inReadyEvent_ = true;
        emit DocumentReady();
        readyAddress_.clear();
        inReadyEvent_ = false;
    }
}

void BrowserControl::SetAddress(std::string_view address) {
    setUrl(QUrl::fromUserInput(gui::FromGbk(address)));
}

std::string BrowserControl::GetAddress() const {
    return gui::ToGbk(inReadyEvent_ ? readyAddress_ : url().toString());
}

void BrowserControl::OnDocumentComplete(const QString& address) {
    Enqueue({true, 0, address});
}

}  // namespace quorvane::browser
