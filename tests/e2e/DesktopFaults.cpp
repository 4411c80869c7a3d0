// The real program, with the real browser engine as the program sets it up,
// answered on the demo exam, and then the exam page's renderer process
// killed from outside as the out-of-memory killer would: the browser area
// says the page stopped, the answers already fetched can still be stepped
// through, and one click opens the same page again. Run by the fault script
// (faults_test.sh) through with-demo.sh.
//
//   quorvane_desktop_faults --exam URL --result URL --answer-port N --screenshots DIR
#include <signal.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEnginePage>
#include <iostream>

#include "DesktopDriver.h"
#include "app/MainWindow.h"
#include "browser/BrowserControl.h"
#include "exam/ExamTexts.h"
#include "qt/GbkQt.h"

using namespace quorvane;
using desktop::WaitFor;
namespace control = exam::control;

int main(int argc, char** argv) {
    desktop::CheckList checks;
    desktop::PrepareProcess();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    desktop::AddRoadOptions(parser);
    parser.addOption(
        QCommandLineOption(QStringLiteral("screenshots"), QString(), QStringLiteral("value")));
    parser.process(application);
    const desktop::DemoSite site = desktop::SiteFrom(parser);
    const QString screenshots = parser.value(QStringLiteral("screenshots"));
    QDir().mkpath(screenshots);

    auto driver = std::make_unique<desktop::DesktopDriver>(site);
    app::MainWindow& window = driver->Window();
    exam::ExamState& state = driver->State();
    QPlainTextEdit* answerBox = driver->AnswerBox();
    QPushButton* initialize = driver->Button(control::按钮初始化);

    checks.Check(WaitFor([&] { return window.isEnabled(); }, 10000),
                 "the start-up check enables the window");
    driver->Open(site.exam);
    checks.Check(WaitFor([&] { return initialize->isEnabled(); }, 30000), "Initialize is offered");
    driver->Click(control::按钮初始化);
    const QString startText = gui::FromGbk(exam::texts::StartAnswering());
    checks.Check(WaitFor([&] { return answerBox->toPlainText() == startText; }, 10000),
                 "the reply arrives");
    driver->Click(control::按钮下一题);
    const QString firstAnswer = answerBox->toPlainText();

    browser::BrowserControl& browser = *browser::ControlOf(*window.Browser());
    const qint64 renderer = browser.page()->renderProcessPid();
    checks.Check(renderer > 0 && ::kill(static_cast<pid_t>(renderer), SIGKILL) == 0,
                 "the page's renderer is killed");
    QWidget* notice = nullptr;
    checks.Check(WaitFor(
                     [&] {
                         notice = window.findChild<QWidget*>(QStringLiteral("页面停止提示"));
                         return notice != nullptr && notice->isVisible();
                     },
                     10000),
                 "the browser area says the page stopped");
    QTest::qWait(300);
    window.grab().save(screenshots + QStringLiteral("/renderer-stopped.png"));
    checks.Check(answerBox->toPlainText() == firstAnswer, "the answer on show stays");
    driver->Click(control::按钮下一题);
    checks.Check(state.currentQuestion == 2 && answerBox->toPlainText() != firstAnswer,
                 "the fetched answers can still be stepped through");

    if (notice != nullptr) {
        auto* reopen = notice->findChild<QPushButton*>(QStringLiteral("按钮重新打开页面"));
        QTest::mouseClick(reopen, Qt::LeftButton);
    }
    checks.Check(WaitFor([&] { return initialize->isEnabled(); }, 30000),
                 "one click opens the exam page again, and Initialize is offered");
    checks.Check(browser.url() == QUrl(site.exam) && browser.isVisible() &&
                     (notice == nullptr || !notice->isVisible()),
                 "the same address is shown in the browser's place");

    driver.reset();
    return checks.Finish();
}
