// One run of the desktop program's figures that need the program driven
// (bench/desktop_bench.sh starts it several times and gathers the lines; it
// takes the launch and the memory from outside): Initialize press to the
// reply text, and two tutorial steps.
//
//   quorvane_desktop_bench --exam URL --result URL --answer-port N
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <iostream>

#include "DesktopDriver.h"
#include "app/MainWindow.h"
#include "exam/ExamTexts.h"
#include "help/TutorialWindow.h"
#include "qt/GbkQt.h"

using namespace quorvane;
using desktop::WaitFor;
namespace control = exam::control;

int main(int argc, char** argv) {
    desktop::PrepareProcess();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    desktop::AddRoadOptions(parser);
    parser.process(application);

    desktop::DesktopDriver driver(desktop::SiteFrom(parser));
    app::MainWindow& window = driver.Window();
    bool browserMade = false;
    QObject::connect(&window, &app::MainWindow::BrowserStarted, &window,
                     [&] { browserMade = true; });
    if (!WaitFor([&] { return browserMade; }, 10000)) {
        std::cout << "FAILED: the window's browser was never made" << std::endl;
        return 1;
    }

    auto fail = [](const char* what) {
        std::cout << "FAILED: " << what << std::endl;
        return 1;
    };
    QPushButton* initialize = driver.Button(control::按钮初始化);
    if (!WaitFor([&] { return window.isEnabled(); }, 10000)) {
        return fail("the start-up check never enabled the window");
    }
    driver.Open(desktop::SiteFrom(parser).exam);
    if (!WaitFor([&] { return initialize->isEnabled(); }, 30000)) {
        return fail("the exam page never offered Initialize");
    }
    // A user presses Initialize once the page is on the screen, not in the
    // milliseconds after the button lights up while the page's last progress
    // reports are still being read: a press then timed the wait behind them.
    QTest::qWait(500);

    // Both moments come from the widgets' own signals: from the button going
    // down (the simulated click spends some 10 ms before it gets there) to the
    // box showing the reply; the wait below only polls every 20 ms, which
    // would add up to that much.
    const QString startText = gui::FromGbk(exam::texts::StartAnswering());
    QElapsedTimer replyTimer;
    qint64 pressedNs = -1;
    qint64 replyShownNs = -1;
    QObject::connect(initialize, &QPushButton::pressed, initialize,
                     [&] { pressedNs = replyTimer.nsecsElapsed(); });
    QObject::connect(driver.AnswerBox(), &QPlainTextEdit::textChanged, driver.AnswerBox(), [&] {
        if (replyShownNs < 0 && driver.AnswerBox()->toPlainText() == startText) {
            replyShownNs = replyTimer.nsecsElapsed();
        }
    });
    replyTimer.start();
    driver.Click(control::按钮初始化);
    if (!WaitFor([&] { return replyShownNs >= 0; }, 10000)) {
        return fail("the reply never arrived");
    }
    std::cout << "Initialize to reply text: " << (replyShownNs - pressedNs) / 1000 << " us"
              << std::endl;

    driver.Click(control::按钮查看教程);
    help::TutorialWindow* tutorial = window.Tutorial();
    if (tutorial == nullptr || !QTest::qWaitForWindowExposed(tutorial)) {
        return fail("the tutorial did not open");
    }
    auto* next = tutorial->findChild<QLabel*>(QStringLiteral("图片框3"));
    QElapsedTimer stepTimer;
    stepTimer.start();
    QTest::mouseClick(next, Qt::LeftButton);
    QTest::mouseClick(next, Qt::LeftButton);
    std::cout << "two tutorial steps (picture decoded and set, narration started): "
              << stepTimer.nsecsElapsed() / 1000 << " us" << std::endl;
    std::cout << "done" << std::endl;
    return 0;
}
