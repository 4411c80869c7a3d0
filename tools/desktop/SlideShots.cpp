// The tutorial's slide shots (tools/make-tutorial-assets.sh marks them up):
// the real program walking the demo exam, shot at each slide's own pixel
// size. "slide-N.png" is the shot, "slide-N.rects" lists the controls the
// slide points at, one "left top width height" per line in the shot's pixels.
//
//   quorvane_slide_shots --exam URL --result URL --answer-port N --slides DIR
#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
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

#include "DesktopDriver.h"
#include "app/MainWindow.h"
#include "exam/ExamTexts.h"
#include "qt/GbkQt.h"

using namespace quorvane;
using desktop::WaitFor;
namespace control = exam::control;

int main(int argc, char** argv) {
    desktop::PrepareProcess();
    QApplication application(argc, argv);
    QCommandLineParser parser;
    desktop::AddRoadOptions(parser);
    parser.addOption(
        QCommandLineOption(QStringLiteral("slides"), QString(), QStringLiteral("folder")));
    parser.process(application);
    const desktop::DemoSite site = desktop::SiteFrom(parser);
    const QString slides = parser.value(QStringLiteral("slides"));
    if (slides.isEmpty() || !QDir().mkpath(slides)) {
        std::cerr << "quorvane_slide_shots: --slides names no folder that can be made\n";
        return 2;
    }

    desktop::DesktopDriver driver(site);
    app::MainWindow& window = driver.Window();
    // A shot: the window at the slide's size, then back to the size the road runs at.
    auto shoot = [&](int slide, QSize size, const std::vector<QWidget*>& pointAt) {
        const QSize roadSize = window.size();
        window.resize(size);
        // Animations held at their first frame, so that shots come out the same each time.
        const QList<QLabel*> labels = window.findChildren<QLabel*>();
        for (QLabel* label : labels) {
            if (label->movie() != nullptr) {
                label->movie()->setPaused(true);
                label->movie()->jumpToFrame(0);
            }
        }
        QTest::qWait(1000);  // the page lays itself out again and repaints
        const QString base = slides + QStringLiteral("/slide-%1").arg(slide);
        window.grab().save(base + QStringLiteral(".png"));
        QFile rects(base + QStringLiteral(".rects"));
        rects.open(QIODevice::WriteOnly);
        for (QWidget* control : pointAt) {
            const QPoint at = control->mapTo(&window, QPoint(0, 0));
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
        window.resize(roadSize);
        QTest::qWait(300);
    };
    auto need = [](bool ok, const char* what) {
        if (!ok) {
            std::cerr << "quorvane_slide_shots: " << what << "\n";
            std::exit(1);
        }
    };
    auto* answerBox = driver.AnswerBox();
    auto* initialize = driver.Button(control::按钮初始化);

    need(WaitFor([&] { return window.isEnabled(); }, 10000), "the window was never enabled");
    // The window's parts: menu bar, address box, answer box, the step
    // buttons, Initialize and the tutorial, the browser.
    shoot(2, QSize(1000, 602),
          {window.menuBar(), driver.AddressBox(), answerBox, driver.Button(control::按钮上一题),
           driver.Button(control::按钮下一题), initialize, driver.Button(control::按钮查看教程),
           driver.Control(control::超文本浏览框1)});
    driver.AddressBox()->setText(site.exam);
    shoot(3, QSize(1038, 743), {driver.AddressBox(), driver.Button(control::按钮打开连接)});
    driver.Click(control::按钮打开连接);
    need(WaitFor([&] { return initialize->isEnabled(); }, 30000), "the exam did not load");
    shoot(4, QSize(1038, 743), {driver.Control(control::超文本浏览框1)});

    driver.Click(control::按钮初始化);
    const QString startText = gui::FromGbk(exam::texts::StartAnswering());
    need(WaitFor([&] { return answerBox->toPlainText() == startText; }, 10000), "no reply arrived");
    shoot(5, QSize(1038, 743), {initialize, answerBox});
    for (int number = 1; number <= 10; ++number) {
        driver.Click(control::按钮下一题);
    }
    shoot(6, QSize(1040, 745),
          {driver.Button(control::按钮下一题), driver.Button(control::按钮上一题), answerBox,
           driver.Button(control::按钮搜索答案)});

    driver.Click(control::按钮上一题);
    driver.Click(control::按钮搜索答案);
    QWidget* search = desktop::DesktopDriver::WaitForSearchWindow(5000);
    need(search != nullptr, "the search window did not open");
    auto* searchBrowser = search->findChild<QWebEngineView*>();
    WaitFor([&] { return !searchBrowser->title().isEmpty(); }, 10000);
    QTest::qWait(500);
    search->grab().save(slides + QStringLiteral("/slide-6-search.png"));
    search->close();

    driver.Open(site.result);
    const QString finished = gui::FromGbk(exam::texts::ExamFinished());
    need(WaitFor([&] { return answerBox->toPlainText() == finished; }, 30000),
         "the result page did not close the exam");
    shoot(7, QSize(1111, 690), {answerBox, driver.Control(control::超文本浏览框1)});
    return 0;
}
