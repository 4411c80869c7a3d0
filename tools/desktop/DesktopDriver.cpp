#include "DesktopDriver.h"

#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <iostream>

#include "app/EngineSetup.h"
#include "app/MainWindow.h"
#include "browser/WebBrowserEngine.h"
#include "qt/GbkQt.h"

namespace quorvane::desktop {

void PrepareProcess() {
    // The engine's sandbox cannot run as root (CI, containers).
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    app::SetUpEngine();  // as the program runs it
}

void AddRoadOptions(QCommandLineParser& parser) {
    for (const char* option : {"exam", "result", "answer-port"}) {
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(option), QString(), QStringLiteral("value")));
    }
}

DemoSite SiteFrom(const QCommandLineParser& parser) {
    return {parser.value(QStringLiteral("exam")), parser.value(QStringLiteral("result")),
            parser.value(QStringLiteral("answer-port")).toInt()};
}

DesktopDriver::DesktopDriver(const DemoSite& site) {
    app::ProgramPlaces places;
    places.executablePath = QCoreApplication::applicationFilePath();
    // The demo site listens wherever it was started; the result page is on it.
    const QUrl exam(site.exam);
    app::ProgramAddresses settings;
    settings.examHost = QStringLiteral("%1:%2").arg(exam.host()).arg(exam.port(443)).toStdString();
    settings.answerService.port = site.answerPort;
    app::Desktop desktop;
    desktop.openExternalLink = [](const QString&) {};
    desktop.showMessage = [this](const QString& text, const QString&, bool) {
        messages_.push_back(text);
        return false;
    };
    // The engine linked in, so that the road can watch the browser itself.
    program_ = app::Program::Start(std::move(places), std::move(settings), std::move(desktop),
                                   browser::LinkedBrowserEngine());
    QObject::connect(&program_->Window(), &app::MainWindow::BrowserStarted,
                     [] { app::ForgetEngineSetup(); });  // as the program does
    program_->Window().show();
}

DesktopDriver::~DesktopDriver() = default;

app::MainWindow& DesktopDriver::Window() {
    return program_->Window();
}

exam::ExamState& DesktopDriver::State() {
    return program_->State();
}

QWidget* DesktopDriver::Control(exam::control::Name name) const {
    return &program_->Window().View().Widget(name);
}

QPushButton* DesktopDriver::Button(exam::control::Name name) const {
    return qobject_cast<QPushButton*>(Control(name));
}

QLineEdit* DesktopDriver::AddressBox() const {
    return qobject_cast<QLineEdit*>(Control(exam::control::编辑框地址));
}

QPlainTextEdit* DesktopDriver::AnswerBox() const {
    return qobject_cast<QPlainTextEdit*>(Control(exam::control::编辑框答案));
}

QString DesktopDriver::AsShown(const std::string& gbk) {
    return gui::FromGbk(gbk).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

void DesktopDriver::Open(const QString& address) {
    AddressBox()->setText(address);
    Click(exam::control::按钮打开连接);
}

void DesktopDriver::Click(exam::control::Name name) {
    QTest::mouseClick(Control(name), Qt::LeftButton);
}

QWidget* DesktopDriver::WaitForSearchWindow(int timeoutMs) {
    QWidget* search = nullptr;
    WaitFor(
        [&search] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() == QStringLiteral("AnswerSearchWindow") && top->isVisible()) {
                    search = top;
                }
            }
            return search != nullptr;
        },
        timeoutMs);
    return search;
}

void CheckList::Check(bool ok, const std::string& what) {
    (ok ? passed_ : failed_) += 1;
    std::cout << (ok ? "ok:     " : "FAILED: ") << what << std::endl;
}

int CheckList::Finish() const {
    std::cout << passed_ << " passed, " << failed_ << " failed" << std::endl;
    return failed_ == 0 ? 0 : 1;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    // Waits in the event loop as the program's own does, not in QTest::qWait,
    // which sleeps 10 ms at a time between rounds of events: an event that
    // came meanwhile (a page's answer, a reply) waited out the sleep, and a
    // figure timed across the wait measured the sleep. The condition is
    // checked after every round, and at least every 20 ms for one that no
    // event of this process changes.
    QElapsedTimer timer;
    timer.start();
    QTimer recheck;
    recheck.start(20);
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

}  // namespace quorvane::desktop
