#include "browser/WebBrowserEngine.h"

#include <QLayout>
#include <QObject>
#include <QPointer>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QWebEngineProfile>
#include <utility>

#include "browser/AnswerSearchWindow.h"
#include "browser/BrowserControl.h"
#include "browser/PageDocument.h"

namespace quorvane::browser {
namespace {

// The exam's browser: a child of its control, so that both go together.
class WebExamBrowser : public QObject, public ExamBrowserView {
  public:
    explicit WebExamBrowser(BrowserControl& control) : QObject(&control), control_(control) {}

    QWidget& Widget() override { return control_; }
    void ReopenStoppedPage() override { control_.ReopenStoppedPage(); }
    void SetAddress(std::string_view address) override { control_.SetAddress(address); }
    std::string GetAddress() override { return control_.GetAddress(); }
    void ReadInnerText(ReadDone done) override {
        page_document::ReadInnerText(control_, std::move(done));
    }
    void ReadOuterHtml(ReadDone done) override {
        page_document::ReadOuterHtml(control_, std::move(done));
    }
    void RepeatFinishedProgressLater() override { control_.RepeatFinishedProgressLater(); }

  private:
    BrowserControl& control_;
};

class Engine : public BrowserEngine {
  public:
    // The program draws without OpenGL (app/EngineSetup.h); the renderer is
    // chosen before the first view is made.
    Engine() { QQuickWindow::setGraphicsApi(QSGRendererInterface::Software); }

    ExamBrowserView& MakeExamBrowser(QWidget& area, ExamBrowserEvents events) override {
        if (profile_ == nullptr) {
            profile_ = ProgramProfile(area.window());
        }
        auto* control = new BrowserControl(profile_, &area);
        if (area.layout() != nullptr) {
            area.layout()->addWidget(control);
        }
        QObject::connect(control, &BrowserControl::PageProgress, control, events.progress);
        QObject::connect(control, &BrowserControl::DocumentReady, control, events.documentReady);
        QObject::connect(control, &BrowserControl::PageStopped, control, events.stopped);
        return *new WebExamBrowser(*control);
    }

    QWidget* MakeAnswerSearchWindow(std::string_view searchEngine,
                                    std::string_view question) override {
        return new AnswerSearchWindow(profile_, searchEngine, question);
    }

  private:
    // Owned by the window of the first exam browser; another window (a test
    // makes many, one after the other) makes its own once that one has gone.
    QPointer<QWebEngineProfile> profile_;
};

}  // namespace

BrowserEngine& WebBrowserEngine() {
    static Engine engine;
    return engine;
}

}  // namespace quorvane::browser
