// The whole exam road in the real program with the real browser engine: open
// the demo exam, Initialize, step through every question, search one, reach
// the result page, open the tutorial, survive a stalled site. Screenshots of
// each stage go to --screenshots.
//
//   quorvane_desktop_road --exam URL --result URL --answer-port N --screenshots DIR
//                         [--expected FILE] [--print]
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <iostream>

#include "DesktopDriver.h"
#include "app/MainWindow.h"
#include "browser/BrowserControl.h"
#include "exam/ExamTexts.h"
#include "help/TutorialWindow.h"
#include "qt/GbkQt.h"

using namespace quorvane;
using desktop::WaitFor;
namespace control = exam::control;

// Drives one DesktopDriver from start-up to shutdown, where a stage leaves the window as the next
// one needs it: Initialize has to be offered before it is clicked, and the reply has to arrive
// before the questions are stepped through. The checks look at both the widgets and the ExamState
// behind them, and go into one CheckList whose Finish gives the exit code. Handlers on the
// browser's signals gather a timed event log, which explain prints when a page wait fails. Waits
// have a time limit, so a stage that does not arrive becomes a failed check and the run goes on.
int main(int argc, char** argv) {
    desktop::CheckList checks;
    // Stays ahead of the QApplication, because process-wide Qt settings are read while that object
    // is built.
    desktop::PrepareProcess();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    desktop::AddRoadOptions(parser);
    // The value name makes these options take an argument; print below has none and is a plain
    // switch.
    for (const char* option : {"expected", "screenshots"}) {
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(option), QString(), QStringLiteral("value")));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("print")));
    parser.process(application);
    const desktop::DemoSite site = desktop::SiteFrom(parser);
    const QString screenshots = parser.value(QStringLiteral("screenshots"));
    // Saving an image creates no directories, so the path is made first; mkpath accepts one that
    // already exists, so a run can be repeated.
    QDir().mkpath(screenshots);
    auto shoot = [&](const QString& name, QWidget* widget) {
        widget->grab().save(screenshots + QChar('/') + name);
    };

    auto driver = std::make_unique<desktop::DesktopDriver>(site);
    // The names taken here reach into the driver and must not be used after driver.reset() below.
    app::MainWindow& window = driver->Window();
    exam::ExamState& state = driver->State();
    QPlainTextEdit* answerBox = driver->AnswerBox();
    QPushButton* initialize = driver->Button(control::按钮初始化);

    // What the browser reported and what the window made of it, printed when
    // a page check fails, so that a failure names its cause.
    QElapsedTimer sinceStart;
    sinceStart.start();
    std::vector<std::string> browserEvents;
    auto note = [&](const QString& event) {
        browserEvents.push_back(
            QStringLiteral("%1 ms: %2").arg(sinceStart.elapsed()).arg(event).toStdString());
    };
    browser::BrowserControl& browser = *browser::ControlOf(*window.Browser());
    QObject::connect(&browser, &QWebEngineView::loadStarted,
                     [&] { note(QStringLiteral("load started")); });
    QObject::connect(&browser, &QWebEngineView::loadFinished, [&](bool ok) {
        note(QStringLiteral("load finished, %1")
                 .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed")));
    });
    // Connected after the window's own handler, so it sees the handler's result.
    QObject::connect(&browser, &browser::BrowserControl::PageProgress, [&](int percent) {
        // arg fills the lowest-numbered marker still in the string, so the failure text goes in
        // last: a percent sign inside it cannot be taken for a marker.
        note(QStringLiteral("progress %1: page text %2 bytes, %3 questions%4")
                 .arg(percent)
                 .arg(state.pageText.size())
                 .arg(state.QuestionMatches.size())
                 .arg(state.pageReadFailure.empty()
                          ? QString()
                          : QStringLiteral("; unread: ") +
                                QString::fromStdString(state.pageReadFailure)));
    });
    QObject::connect(&browser, &browser::BrowserControl::DocumentReady,
                     [&] { note(QStringLiteral("document ready")); });
    auto explain = [&](bool ok) {
        // An unset variable counts as empty, so a passing stage stays quiet unless
        // QUORVANE_ROAD_EVENTS holds some text.
        if (ok && qEnvironmentVariableIsEmpty("QUORVANE_ROAD_EVENTS")) {
            return;
        }
        // The address is the browser's own, while the current address is the one the flow kept
        // from a ready document; a difference between them shows which side lagged.
        std::cout << "  address: " << browser.url().toString().toStdString() << "\n"
                  << "  title: " << browser.title().toStdString() << "\n"
                  << "  current address: " << gui::FromGbk(state.currentAddress).toStdString()
                  << "\n  last page read failure: " << state.pageReadFailure
                  << "\n  browser events:\n";
        for (const std::string& event : browserEvents) {
            std::cout << "    " << event << "\n";
        }
        std::cout << std::flush;
    };

    checks.Check(WaitFor([&] { return window.isEnabled(); }, 10000),
                 "the start-up check enables the window");

    driver->Open(site.exam);
    const bool offered = WaitFor([&] { return initialize->isEnabled(); }, 30000);
    checks.Check(offered, "the exam page loads and Initialize is offered");
    explain(offered);
    // The usage text is GBK with CR LF line ends, whereas toPlainText gives Unicode with bare LF,
    // so the two are compared in the form AsShown returns.
    checks.Check(
        answerBox->toPlainText() == desktop::DesktopDriver::AsShown(exam::texts::UsageText()),
        "the answer box shows the usage text");
    shoot(QStringLiteral("1-exam-loaded.png"), &window);

    driver->Click(control::按钮初始化);
    const QString startText = gui::FromGbk(exam::texts::StartAnswering());
    checks.Check(WaitFor([&] { return answerBox->toPlainText() == startText; }, 10000),
                 "the reply arrives");
    // A browser's own serialised mark-up puts the attribute value in quotes, so finding it
    // unquoted shows that the form MarkupHasExamLink looks for was kept.
    checks.Check(state.pageMarkup.find("target=_top>") != std::string::npos &&
                     !state.requestIdentifier.empty(),
                 "the mark-up keeps the exam link's form, so the request names the machine");

    QString shown;
    // The limit comes from the reply that has just arrived, so this loop has to follow the wait
    // above.
    for (int number = 1; number <= state.navigationLimit; ++number) {
        driver->Click(control::按钮下一题);
        // Puts one blank line between questions: boxes holding "Q1\nA" and "Q2\nB" become
        // "Q1\nA\n\nQ2\nB\n". The expected file has to have this same shape.
        shown += (number > 1 ? QStringLiteral("\n") : QString()) + answerBox->toPlainText();
        if (!shown.endsWith(QChar('\n'))) {
            shown += QChar('\n');
        }
        if (number == 10) {
            shoot(QStringLiteral("2-question-with-two-answers.png"), &window);
        }
    }
    if (parser.isSet(QStringLiteral("print"))) {
        std::cout << shown.toStdString();
    }
    if (parser.isSet(QStringLiteral("expected"))) {
        QFile expectedFile(parser.value(QStringLiteral("expected")));
        // Opened without text translation, so the file needs bare LF line ends to match. A file
        // that cannot be opened reads as empty and fails against any shown text.
        expectedFile.open(QIODevice::ReadOnly);
        const QString expected = QString::fromUtf8(expectedFile.readAll());
        checks.Check(shown == expected, "every question shows with the right answers");
        if (shown != expected) {
            std::cout << "--- shown\n"
                      << shown.toStdString() << "--- expected\n"
                      << expected.toStdString();
        }
    }

    driver->Click(control::按钮上一题);  // back to the question before
    driver->Click(control::按钮搜索答案);
    QWidget* search = desktop::DesktopDriver::WaitForSearchWindow(5000);
    checks.Check(search != nullptr, "the search window opens");
    if (search != nullptr) {
        auto* searchBrowser = search->findChild<QWebEngineView*>();
        // Common Chinese characters begin with a byte from 0xE4 to 0xE9 in UTF-8, hence the %E.
        // toEncoded keeps the escapes, which toString may show decoded.
        checks.Check(searchBrowser->url().toEncoded().contains("/s?ie=utf-8&wd=%E"),
                     "it searches the question as percent-encoded UTF-8");
        // Serves the screenshot and checks nothing: a title means the page has begun to arrive,
        // and the extra half second lets it paint.
        WaitFor([&] { return !searchBrowser->title().isEmpty(); }, 10000);
        QTest::qWait(500);
        shoot(QStringLiteral("3-search-window.png"), search);
        search->close();
    }

    driver->Open(site.result);
    const QString finished = gui::FromGbk(exam::texts::ExamFinished());
    const bool closed = WaitFor([&] { return answerBox->toPlainText() == finished; }, 30000);
    checks.Check(closed, "the result page closes the exam");
    explain(closed);
    checks.Check(!driver->Button(control::按钮下一题)->isEnabled() && !initialize->isEnabled(),
                 "every exam button is disabled");
    shoot(QStringLiteral("4-result-page.png"), &window);

    // The tutorial, from its button: its first slides with the real pictures.
    driver->Click(control::按钮查看教程);
    help::TutorialWindow* tutorial = window.Tutorial();
    // The null test comes first, so the wait is not run on a missing window.
    checks.Check(tutorial != nullptr && QTest::qWaitForWindowExposed(tutorial),
                 "查看教程 opens the tutorial");
    if (tutorial != nullptr) {
        // The arrow is a label, so the clicks are sent to it directly; two of them must bring the
        // slide index to 2.
        auto* next = tutorial->findChild<QLabel*>(QStringLiteral("图片框3"));
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        checks.Check(
            tutorial->State().slideIndex() == 2 &&
                !tutorial->findChild<QLabel*>(QStringLiteral("图片框1"))->pixmap().isNull(),
            "the right arrow steps to slide 2 and shows its picture");
        shoot(QStringLiteral("5-tutorial.png"), tutorial);
        QTest::keyClick(tutorial, Qt::Key_Escape);
        // The tutorial pointer must not be used from here on, since the window gives up its
        // tutorial on closing.
        checks.Check(WaitFor([&] { return window.Tutorial() == nullptr; }, 5000),
                     "Escape closes the tutorial");
    }

    // A site that starts the exam page and then stops answering: the window
    // goes on working, and opening the exam again loads it.
    QUrl stalled(site.exam);
    // Replaces just the path, so the request goes to the same host and port as the exam.
    stalled.setPath(QStringLiteral("/stall/exam.htm"));
    driver->Open(stalled.toString());
    // A fixed wait, because the check is that something does not happen. Initialize was already
    // disabled by the result page, so this shows that the stalled load does not bring it back.
    QTest::qWait(2000);  // the page has begun and stalled
    checks.Check(!initialize->isEnabled(), "a stalled page offers no Initialize");
    // Drops the earlier events, so that a failure below prints those of the second opening.
    browserEvents.clear();
    driver->Open(site.exam);
    const bool reopened = WaitFor([&] { return initialize->isEnabled(); }, 30000);
    checks.Check(reopened, "after a stalled site, opening the exam again offers Initialize");
    explain(reopened);

    // The driver was declared before the event list and the lambdas, so at the end of the scope it
    // would outlive them, and a signal sent while closing would reach destroyed objects. Resetting
    // it here ends it first.
    driver.reset();
    return checks.Finish();
}
