#pragma once

#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <deque>
#include <string>
#include <string_view>

#include "browser/BrowserEngine.h"

class QWebEngineProfile;

namespace quorvane::browser {

// The embedded browser as the program uses it: an address to load, the
// address to read back, a progress event and a ready event for every
// completed document, frames included. It shows no dialog of its own.
//
// Both events are delivered in the order the engine reported them, from the
// window's own event queue, never from inside the engine's notification, so
// a handler may load, read or stop the page as from any other event.
class BrowserControl : public QWebEngineView {
    Q_OBJECT

  public:
    // `profile` keeps cookies and logins between runs; it must outlive the control.
    BrowserControl(QWebEngineProfile* profile, QWidget* parent);

    // Loads the address (GBK) as the user typed it.
    void SetAddress(std::string_view address);
    // During DocumentReady: the document that has just completed; otherwise
    // the current location (empty before anything was loaded).
    std::string GetAddress() const;

    // For a PageProgress handler that could not read the finished page: 100
    // is reported once more after a pause that grows with each repeat (up to
    // two seconds), unless another progress report is delivered or a new
    // load starts first. The
    // engine reports nothing after a load has finished, so without this the
    // window would never see the page.
    void RepeatFinishedProgressLater();

    // True from the start of a load until its main frame has a new document
    // (or the load has ended). A page must not be read then: the script goes
    // to the old document, which never answers.
    bool DocumentPending() const { return documentPending_; }

    // Loads the page that stopped (see PageStopped) again, at the address it had.
    void ReopenStoppedPage();

  signals:
    // Every progress report, then once more 100 when the load has finished.
    void PageProgress(int percent);
    void DocumentReady();
    // The main frame has a new document; emitted at once, not queued.
    void DocumentCreated();
    // The page's renderer process ended abnormally (crashed, or killed as
    // the out-of-memory killer does): the page is gone and the view shows
    // nothing. `cause` says how, for the log. No progress is reported from
    // then until a new load starts. Queued from the engine's notification.
    void PageStopped(const QString& cause);

  private:
    class Page;
    struct Report {
        bool ready = false;  // DocumentReady, else PageProgress
        int percent = 0;
        QString readyAddress;
    };
    void OnDocumentComplete(const QString& address);
    void Enqueue(Report report);
    void DeliverPending();

    QString readyAddress_;
    bool documentPending_ = false;
    bool reachedFull_ = false;
    // From the posting of a delivery to the end of it: reports enqueued
    // meanwhile are taken by that delivery.
    bool deliveryScheduled_ = false;
    std::deque<Report> pending_;
    bool inReadyEvent_ = false;
    bool stopped_ = false;  // the renderer ended; until the next load
    QUrl stoppedAddress_;
    QTimer repeatTimer_;
    int repeatDelayMs_ = 0;
};

// The persistent profile the program's browsers share.
QWebEngineProfile* ProgramProfile(QObject* owner);

// The control behind an exam browser WebBrowserEngine() made; null for one of
// any other engine.
BrowserControl* ControlOf(ExamBrowserView& browser);

}  // namespace quorvane::browser
