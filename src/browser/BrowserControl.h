#pragma once

#include <QString>
#include <QWebEngineView>
#include <deque>
#include <string>
#include <string_view>

class QWebEngineProfile;

namespace quorvane::browser {

// The embedded browser as the program uses it: an address to load, the
// address to read back, a progress event and a ready event for every
// completed document, frames included. It shows no dialog of its own.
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

  signals:
    // Every progress report, then once more 100 when the load has finished.
    void PageProgress(int percent);
    void DocumentReady();

  private:
    class Page;
    void OnDocumentComplete(const QString& address);
    void DeliverProgress(int percent);

    QString readyAddress_;
    bool reachedFull_ = false;
    bool deliveringProgress_ = false;
    std::deque<int> pendingProgress_;
    bool inReadyEvent_ = false;
};

// The persistent profile the program's browsers share.
QWebEngineProfile* ProgramProfile(QObject* owner);

}  // namespace quorvane::browser
