// The floor the desktop program is measured against: one window of the main
// window's size holding one web view, made once the window's first frame is
// painted, with the engine set up as the program sets it up. Nothing else:
// no controls, pictures, sounds, settings or lock. bench/desktop_bench.sh runs
// it beside the program and prints the ratios.
//
//   quorvane_bare_browser [--exam URL]
//
// With --exam the view loads the page.
#include <QApplication>
#include <QCommandLineParser>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <cstring>
#include <iostream>
#include <utility>

#include "app/EngineSetup.h"

using namespace quorvane;

namespace {

// Makes the view once the window's first paint has been flushed, as the
// program makes its browser.
class BareWindow : public QWidget {
  public:
    explicit BareWindow(QUrl exam) : exam_(std::move(exam)) { resize(1000, 650); }

  protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint && view_ == nullptr && !viewPosted_) {
            viewPosted_ = true;
            QTimer::singleShot(0, this, [this] { MakeView(); });
        }
        return QWidget::event(event);
    }

  private:
    void MakeView() {
        view_ = new QWebEngineView(this);
        view_->resize(size());
        view_->show();
        if (!exam_.isEmpty()) {
            view_->load(exam_);
        }
    }

    QUrl exam_;
    QWebEngineView* view_ = nullptr;
    bool viewPosted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Usage needs no display, where the application below cannot be made.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << "Usage: quorvane_bare_browser [--exam URL]\n"
                         "One window holding one web view, with the desktop program's engine "
                         "set-up.\n"
                         "  --exam URL    the page to load\n";
            return 0;
        }
    }
    app::SetUpEngine();
    // As the program's engine library does before its first view.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption exam(QStringLiteral("exam"), QStringLiteral("the page to load"),
                                  QStringLiteral("URL"));
    parser.addOption(exam);
    parser.process(application);

    BareWindow window(QUrl(parser.value(exam)));
    window.show();
    return QApplication::exec();
}
