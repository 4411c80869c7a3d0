// The whole exam road in the real main window with the real browser engine:
// open the demo exam, Initialize, step through every question, search one,
// reach the result page. Screenshots of each stage go to --screenshots;
// with --slides the tutorial's slide shots go there as well, each taken at the
// slide's own pixel size, with the rectangles of the controls it points at.
//
//   quorvane_desktop_road --exam URL --result URL --answer-port N --expected FILE --screenshots DIR
//                         [--slides DIR]
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWebEngineView>
#include <iostream>

#include "BuildSettings.h"
#include "answer/AnswerExchange.h"
#include "app/MainWindow.h"
#include "app/QtDispatcher.h"
#include "browser/BrowserControl.h"
#include "exam/ExamTexts.h"
#include "help/TutorialWindow.h"
#include "qt/GbkQt.h"
#include "update/VersionChecker.h"

using namespace quorvane;

namespace {

int passed = 0;
int failed = 0;

void Check(bool ok, const std::string& what) {
    (ok ? passed : failed) += 1;
    std::cout << (ok ? "ok:     " : "FAILED: ") << what << std::endl;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QTest::qWait(20);
    }
    return true;
}

QString Name(exam::control::Name name) {
    return gui::FromUtf8(name);
}

// Resident memory of a process and all its descendants (the engine's helper
// processes), in kB.
long MemoryOfProcessTreeKb(pid_t root) {
    long total = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool numeric = false;
        const int pid = entry.toInt(&numeric);
        if (!numeric) {
            continue;
        }
        int current = pid;  // walk up the parents looking for `root`
        bool inTree = false;
        for (int depth = 0; depth < 16 && current > 1; ++depth) {
            if (current == root) {
                inTree = true;
                break;
            }
            QFile stat(QStringLiteral("/proc/%1/stat").arg(current));
            if (!stat.open(QIODevice::ReadOnly)) {
                break;
            }
            const QByteArray text = stat.readAll();
            const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
            current = fields.size() > 1 ? fields[1].toInt() : 0;
        }
        if (!inTree) {
            continue;
        }
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:")) {
                    total += line.mid(6).trimmed().split(' ').value(0).toLong();
                }
            }
        }
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QCommandLineParser parser;
    for (const char* option :
         {"exam", "result", "answer-port", "expected", "screenshots", "slides"}) {
        parser.addOption(
            QCommandLineOption(QString::fromLatin1(option), QString(), QStringLiteral("value")));
    }
    parser.addOption(QCommandLineOption(QStringLiteral("print")));
    parser.addOption(QCommandLineOption(QStringLiteral("timing")));
    parser.process(application);
    const QString screenshots = parser.value(QStringLiteral("screenshots"));
    QDir().mkpath(screenshots);

    exam::ExamState state;
    app::QtDispatcher dispatcher;
    std::unique_ptr<app::MainWindow> window;
    answer::AnswerExchange exchange(
        {std::string(settings::kAnswerServiceAddress),
         std::string(settings::kCipherKey),
         parser.value(QStringLiteral("answer-port")).toInt(),
         {}},
        dispatcher, [&window](const std::string& reply) { window->ApplyAnswerReply(reply); });
    std::vector<QString> messages;
    app::MainWindowServices services;
    services.openExternalLink = [](const QString&) {};
    services.showMessage = [&messages](const QString& text, const QString&, bool) {
        messages.push_back(text);
        return false;
    };
    // The demo site listens wherever it was started; the result page is on it.
    const QUrl examUrl(parser.value(QStringLiteral("exam")));
    services.examHost =
        QStringLiteral("%1:%2").arg(examUrl.host()).arg(examUrl.port(443)).toStdString();
    window = std::make_unique<app::MainWindow>(state, exchange, std::move(services));
    window->show();
    if (parser.isSet(QStringLiteral("timing"))) {
        // The moment the window is on screen, for the launch-time benchmark.
        if (!QTest::qWaitForWindowExposed(window.get())) {
            std::cout << "the window was never exposed" << std::endl;
        }
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::cout << "first window shown at " << now.tv_sec * 1000LL + now.tv_nsec / 1000000
                  << " ms" << std::endl;
    }
    auto shoot = [&](const QString& name, QWidget* widget) {
        widget->grab().save(screenshots + QChar('/') + name);
    };
    const QString slides = parser.value(QStringLiteral("slides"));
    if (!slides.isEmpty()) {
        QDir().mkpath(slides);
    }
    // A slide shot: the window at the slide's size, then back to the size the
    // road runs at. "slide-N.rects" lists the controls to point at, one
    // "left top width height" per line in the shot's pixels.
    auto shootSlide = [&](int slide, QSize size, std::vector<QWidget*> pointAt) {
        if (slides.isEmpty()) {
            return;
        }
        const QSize roadSize = window->size();
        window->resize(size);
        // Animations held at their first frame, so that shots come out the same each time.
        const QList<QLabel*> labels = window->findChildren<QLabel*>();
        for (QLabel* label : labels) {
            if (label->movie() != nullptr) {
                label->movie()->setPaused(true);
                label->movie()->jumpToFrame(0);
            }
        }
        QTest::qWait(1000);  // the page lays itself out again and repaints
        const QString base = slides + QStringLiteral("/slide-%1").arg(slide);
        window->grab().save(base + QStringLiteral(".png"));
        QFile rects(base + QStringLiteral(".rects"));
        rects.open(QIODevice::WriteOnly);
        for (QWidget* control : pointAt) {
            const QPoint at = control->mapTo(window.get(), QPoint(0, 0));
            rects.write(QStringLiteral("%1 %2 %3 %4\n")
                            .arg(at.x())
                            .arg(at.y())
                            .arg(control->width())
                            .arg(control->height())
                            .toUtf8());
        }
        for (QLabel* label : labels) {
            if (label->movie() != nullptr) {
                label->movie()->setPaused(false);
            }
        }
        window->resize(roadSize);
        QTest::qWait(300);
    };
    // What the browser reported and what the window made of it, printed when
    // a page check fails, so that a failure names its cause.
    QElapsedTimer sinceStart;
    sinceStart.start();
    std::vector<std::string> browserEvents;
    auto note = [&](const QString& event) {
        browserEvents.push_back(
            QStringLiteral("%1 ms: %2").arg(sinceStart.elapsed()).arg(event).toStdString());
    };
    browser::BrowserControl& browser = window->Browser();
    QObject::connect(&browser, &QWebEngineView::loadStarted,
                     [&] { note(QStringLiteral("load started")); });
    QObject::connect(&browser, &QWebEngineView::loadFinished, [&](bool ok) {
        note(QStringLiteral("load finished, %1")
                 .arg(ok ? QStringLiteral("ok") : QStringLiteral("failed")));
    });
    // Connected after the window's own handler, so it sees the handler's result.
    QObject::connect(&browser, &browser::BrowserControl::PageProgress, [&](int percent) {
        note(QStringLiteral("progress %1: page text %2 bytes, %3 questions")
                 .arg(percent)
                 .arg(state.pageText.size())
                 .arg(state.QuestionMatches.size()));
    });
    QObject::connect(&browser, &browser::BrowserControl::DocumentReady,
                     [&] { note(QStringLiteral("document ready")); });
    auto explain = [&](bool ok) {
        if (ok && qEnvironmentVariableIsEmpty("QUORVANE_ROAD_EVENTS")) {
            return;
        }
        std::cout << "  address: " << browser.url().toString().toStdString() << "\n"
                  << "  title: " << browser.title().toStdString() << "\n"
                  << "  current address: " << gui::FromGbk(state.currentAddress).toStdString()
                  << "\n  browser events:\n";
        for (const std::string& event : browserEvents) {
            std::cout << "    " << event << "\n";
        }
        std::cout << std::flush;
    };

    Check(WaitFor([&] { return window->isEnabled(); }, 10000),
          "the start-up check enables the window");

    auto* address = window->findChild<QLineEdit*>(Name(exam::control::编辑框地址));
    auto* answerBox = window->findChild<QPlainTextEdit*>(Name(exam::control::编辑框答案));
    auto button = [&](exam::control::Name name) {
        return window->findChild<QPushButton*>(Name(name));
    };
    auto control = [&](exam::control::Name name) {
        return window->findChild<QWidget*>(Name(name));
    };

    // The window's parts, for the slide that introduces them: menu bar, address
    // box, answer box, the step buttons, Initialize and the tutorial, the browser.
    shootSlide(2, QSize(1000, 602),
               {window->menuBar(), address, answerBox, button(exam::control::按钮上一题),
                button(exam::control::按钮下一题), button(exam::control::按钮初始化),
                button(exam::control::按钮查看教程), control(exam::control::超文本浏览框1)});
    address->setText(parser.value(QStringLiteral("exam")));
    shootSlide(3, QSize(1038, 743), {address, button(exam::control::按钮打开连接)});
    QTest::mouseClick(button(exam::control::按钮打开连接), Qt::LeftButton);
    const bool offered =
        WaitFor([&] { return button(exam::control::按钮初始化)->isEnabled(); }, 30000);
    Check(offered, "the exam page loads and Initialize is offered");
    explain(offered);
    Check(answerBox->toPlainText() == gui::FromGbk(exam::texts::UsageText())
                                          .replace(QStringLiteral("\r\n"), QStringLiteral("\n")),
          "the answer box shows the usage text");
    shoot(QStringLiteral("1-exam-loaded.png"), window.get());
    shootSlide(4, QSize(1038, 743), {control(exam::control::超文本浏览框1)});
    if (parser.isSet(QStringLiteral("timing"))) {
        std::cout << "memory with the exam loaded: " << MemoryOfProcessTreeKb(::getpid()) / 1024
                  << " MB" << std::endl;
    }

    QElapsedTimer replyTimer;
    replyTimer.start();
    QTest::mouseClick(button(exam::control::按钮初始化), Qt::LeftButton);
    const QString startText = gui::FromGbk(exam::texts::StartAnswering());
    Check(WaitFor([&] { return answerBox->toPlainText() == startText; }, 10000),
          "the reply arrives");
    Check(state.pageMarkup.find("target=_top>") != std::string::npos &&
              !state.requestIdentifier.empty(),
          "the mark-up keeps the exam link's form, so the request names the machine");
    std::cout << "Initialize to reply text: " << replyTimer.elapsed() << " ms" << std::endl;
    shootSlide(5, QSize(1038, 743), {button(exam::control::按钮初始化), answerBox});

    QString shown;
    for (int number = 1; number <= state.navigationLimit; ++number) {
        QTest::mouseClick(button(exam::control::按钮下一题), Qt::LeftButton);
        shown += (number > 1 ? QStringLiteral("\n") : QString()) + answerBox->toPlainText();
        if (!shown.endsWith(QChar('\n'))) {
            shown += QChar('\n');
        }
        if (number == 10) {
            shoot(QStringLiteral("2-question-with-two-answers.png"), window.get());
            shootSlide(6, QSize(1040, 745),
                       {button(exam::control::按钮下一题), button(exam::control::按钮上一题),
                        answerBox, button(exam::control::按钮搜索答案)});
        }
    }
    if (parser.isSet(QStringLiteral("expected"))) {
        QFile expectedFile(parser.value(QStringLiteral("expected")));
        expectedFile.open(QIODevice::ReadOnly);
        const QString expected = QString::fromUtf8(expectedFile.readAll());
        Check(shown == expected, "every question shows with the right answers");
        if (parser.isSet(QStringLiteral("print"))) {
            std::cout << shown.toStdString();
        }
        if (shown != expected) {
            std::cout << "--- shown\n"
                      << shown.toStdString() << "--- expected\n"
                      << expected.toStdString();
        }
    } else if (parser.isSet(QStringLiteral("print"))) {
        std::cout << shown.toStdString();
    }

    QTest::mouseClick(button(exam::control::按钮上一题),
                      Qt::LeftButton);  // back to the question before
    QTest::mouseClick(button(exam::control::按钮搜索答案), Qt::LeftButton);
    QWidget* search = nullptr;
    Check(WaitFor(
              [&] {
                  for (QWidget* top : QApplication::topLevelWidgets()) {
                      if (top->objectName() == QStringLiteral("AnswerSearchWindow") &&
                          top->isVisible()) {
                          search = top;
                      }
                  }
                  return search != nullptr;
              },
              5000),
          "the search window opens");
    if (search != nullptr) {
        auto* searchBrowser = search->findChild<QWebEngineView*>();
        Check(searchBrowser->url().toEncoded().contains("/s?ie=utf-8&wd=%E"),
              "it searches the question as percent-encoded UTF-8");
        WaitFor([&] { return !searchBrowser->title().isEmpty(); }, 10000);
        QTest::qWait(500);
        shoot(QStringLiteral("3-search-window.png"), search);
        if (!slides.isEmpty()) {
            search->grab().save(slides + QStringLiteral("/slide-6-search.png"));
        }
        search->close();
    }

    address->setText(parser.value(QStringLiteral("result")));
    QTest::mouseClick(button(exam::control::按钮打开连接), Qt::LeftButton);
    const QString finished = gui::FromGbk(exam::texts::ExamFinished());
    const bool closed = WaitFor([&] { return answerBox->toPlainText() == finished; }, 30000);
    Check(closed, "the result page closes the exam");
    explain(closed);
    Check(!button(exam::control::按钮下一题)->isEnabled() &&
              !button(exam::control::按钮初始化)->isEnabled(),
          "every exam button is disabled");
    shoot(QStringLiteral("4-result-page.png"), window.get());
    shootSlide(7, QSize(1111, 690), {answerBox, control(exam::control::超文本浏览框1)});

    // The tutorial, from its button: its first slides with the real pictures.
    QTest::mouseClick(button(exam::control::按钮查看教程), Qt::LeftButton);
    help::TutorialWindow* tutorial = window->Tutorial();
    Check(tutorial != nullptr && QTest::qWaitForWindowExposed(tutorial),
          "查看教程 opens the tutorial");
    if (tutorial != nullptr) {
        auto* next = tutorial->findChild<QLabel*>(QStringLiteral("图片框3"));
        QElapsedTimer stepTimer;
        stepTimer.start();
        QTest::mouseClick(next, Qt::LeftButton);
        QTest::mouseClick(next, Qt::LeftButton);
        if (parser.isSet(QStringLiteral("timing"))) {
            std::cout << "two tutorial steps (picture decoded and set, narration started): "
                      << stepTimer.nsecsElapsed() / 1000 << " us" << std::endl;
        }
        Check(tutorial->State().slideIndex() == 2 &&
                  !tutorial->findChild<QLabel*>(QStringLiteral("图片框1"))->pixmap().isNull(),
              "the right arrow steps to slide 2 and shows its picture");
        shoot(QStringLiteral("5-tutorial.png"), tutorial);
        QTest::keyClick(tutorial, Qt::Key_Escape);
        Check(WaitFor([&] { return window->Tutorial() == nullptr; }, 5000),
              "Escape closes the tutorial");
    }

    // A site that starts the exam page and then stops answering: the window
    // goes on working, and opening the exam again loads it.
    QUrl stalled(parser.value(QStringLiteral("exam")));
    stalled.setPath(QStringLiteral("/stall/exam.htm"));
    address->setText(stalled.toString());
    QTest::mouseClick(button(exam::control::按钮打开连接), Qt::LeftButton);
    QTest::qWait(2000);  // the page has begun and stalled
    Check(!button(exam::control::按钮初始化)->isEnabled(), "a stalled page offers no Initialize");
    browserEvents.clear();
    address->setText(parser.value(QStringLiteral("exam")));
    QTest::mouseClick(button(exam::control::按钮打开连接), Qt::LeftButton);
    const bool reopened =
        WaitFor([&] { return button(exam::control::按钮初始化)->isEnabled(); }, 30000);
    Check(reopened, "after a stalled site, opening the exam again offers Initialize");
    explain(reopened);

    window.reset();
    std::cout << passed << " passed, " << failed << " failed" << std::endl;
    return failed == 0 ? 0 : 1;
}
