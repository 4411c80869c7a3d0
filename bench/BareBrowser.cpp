// The floor the desktop program is measured against: one window of the main
// window's size holding one web view, made once the window's first frame is
// painted, with the engine set up as the program sets it up. Nothing else:
// no controls, pictures, sounds, settings or lock. bench/desktop_bench.sh runs
// it beside the program and prints the ratios.
//
//   quorvane_bare_browser [--exam URL [--report-memory]]
//
// With --exam the view loads the page. With --report-memory as well, the
// program prints the memory of its process tree once the page has loaded,
// measured as the desktop benchmark measures the program's, and ends.
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>
#include <cstring>
#include <iostream>
#include <memory>

#include "ProcessMemory.h"
#include "app/EngineSetup.h"

using namespace quorvane;

namespace {

// Makes the view once the window's first paint has been flushed, as the
// program makes its browser.
class BareWindow : public QWidget {
  public:
    explicit BareWindow(QUrl exam, bool reportMemory)
        : exam_(std::move(exam)), reportMemory_(reportMemory) {
        resize(1000, 650);
    }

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
        if (exam_.isEmpty()) {
            return;
        }
        if (reportMemory_) {
            connect(view_, &QWebEngineView::loadFinished, this, [](bool loaded) {
                if (!loaded) {
                    std::cout << "FAILED: the page did not load" << std::endl;
                    QApplication::exit(1);
                    return;
                }
                // As the desktop benchmark lets the program's page settle.
                QTimer::singleShot(500, [] {
                    const desktop::TreeMemory memory = desktop::MemoryOfProcessTree(::getpid());
                    std::cout << "memory with the exam loaded: " << memory.proportionalKb / 1024
                              << " MB proportional, " << memory.residentKb / 1024
                              << " MB resident summed" << std::endl;
                    QApplication::exit(0);
                });
            });
        }
        view_->load(exam_);
    }

    QUrl exam_;
    bool reportMemory_;
    QWebEngineView* view_ = nullptr;
    bool viewPosted_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    // Usage needs no display, where the application below cannot be made.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::cout << "Usage: quorvane_bare_browser [--exam URL [--report-memory]]\n"
                         "One window holding one web view, with the desktop program's engine "
                         "set-up.\n"
                         "  --exam URL         the page to load\n"
                         "  --report-memory    print the process tree's memory once the page has "
                         "loaded, and end\n";
            return 0;
        }
    }
    app::SetUpEngine();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption exam(QStringLiteral("exam"), QStringLiteral("the page to load"),
                                  QStringLiteral("URL"));
    const QCommandLineOption reportMemory(
        QStringLiteral("report-memory"),
        QStringLiteral("print the process tree's memory once the page has loaded, and end"));
    parser.addOption(exam);
    parser.addOption(reportMemory);
    parser.process(application);
    if (parser.isSet(reportMemory) && !parser.isSet(exam)) {
        std::cerr << "quorvane_bare_browser: --report-memory needs --exam" << std::endl;
        return 2;
    }

    BareWindow window(QUrl(parser.value(exam)), parser.isSet(reportMemory));
    window.show();
    return QApplication::exec();
}
