/*
 * Works the main window with clicks and keys and checks its controls, the exam state and the
 * recorded messages, links, sounds and disconnects. Tests fill the state directly instead of
 * fetching an exam, since the window's flow works on that same state. One fixture shows the window
 * at once; the other leaves it hidden, so that the making of the browser can be timed against the
 * first paint. The last test hands the window an engine source that fails.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QWebEnginePage>
#include <csignal>
#include <fstream>

#include "app/MainWindowControls.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserFeatures.h"
#include "qt/GbkQt.h"
#include "support/Gbk.h"
#include "support/MainWindowFixture.h"
#include "support/ScratchDir.h"

namespace quorvane::app {
namespace {

namespace control = exam::control;

QString Name(control::Name name) {
    return gui::FromUtf8(name);
}

class MainWindowTest : public ::testing::Test, public test::MainWindowFixture {
  protected:
    MainWindowTest() {
        window->show();
        window->resize(1016, 650);
        addressBox = window->findChild<QLineEdit*>(Name(control::编辑框地址));
        deleteButton = window->findChild<QWidget*>(Name(control::图形按钮删除网站));
    }

    // Gives null when no child has this name and this type, so asking for a QPushButton also
    // checks the control's class.
    template <typename T = QWidget>
    T* Find(control::Name name) const {
        return window->findChild<T*>(Name(name));
    }

    // Both belong to the window and must not be used once it is reset.
    QLineEdit* addressBox = nullptr;
    QWidget* deleteButton = nullptr;
};

// Made from the control table: each control under its design name, in the
// flow's view, with the table's accessible name, and the Tab key visiting
// the controls that take the focus in the table's order.
TEST_F(MainWindowTest, EveryControlOfTheTableIsMadeRegisteredNamedAndTabbedTo) {
    std::vector<QWidget*> tabbed;
    for (const ControlSpec& spec : MainWindowControls()) {
        QWidget* widget = Find(spec.name);
        ASSERT_NE(widget, nullptr) << spec.name;
        EXPECT_EQ(&window->View().Widget(spec.name), widget) << spec.name;
        EXPECT_EQ(widget->accessibleName(), gui::FromUtf8(spec.accessibleName)) << spec.name;
        EXPECT_EQ(widget->isEnabled(), spec.enabled) << spec.name;
        // isHidden speaks of the control's own setting, whereas isVisible would also depend on its
        // parents being shown.
        EXPECT_EQ(widget->isHidden(), !spec.shown) << spec.name;
        if (spec.takesFocus) {
            EXPECT_NE(widget->focusPolicy() & Qt::TabFocus, 0) << spec.name;
            tabbed.push_back(widget);
        }
    }
    // With fewer than two controls the loop below would compare nothing and pass.
    ASSERT_GE(tabbed.size(), 2U);
    for (std::size_t i = 0; i + 1 < tabbed.size(); ++i) {
        QWidget* next = tabbed[i]->nextInFocusChain();
        // Widgets that refuse the focus are stepped over. One that accepts it and is not in the
        // table stops the walk, and the comparison below then fails.
        while (next != tabbed[i + 1] && next->focusPolicy() == Qt::NoFocus) {
            next = next->nextInFocusChain();  // what the window itself holds between
        }
        EXPECT_EQ(next, tabbed[i + 1]) << "after " << tabbed[i]->objectName().toStdString();
    }
    EXPECT_EQ(window->View().Text(control::编辑框地址), test::G("请输入自己的考试地址"));
    EXPECT_EQ(sounds.Take(), std::vector<std::string>{"play startup"});
}

TEST_F(MainWindowTest, TheAddressBoxPromptAndDeleteButton) {
    EXPECT_EQ(addressBox->text(), QStringLiteral("请输入自己的考试地址"));
    EXPECT_TRUE(deleteButton->isHidden());

    QTest::mouseClick(addressBox, Qt::LeftButton);
    EXPECT_EQ(addressBox->text(), QString()) << "a click empties the prompt";
    EXPECT_TRUE(deleteButton->isHidden());

    QTest::keyClicks(addressBox, QStringLiteral("a"));
    EXPECT_FALSE(deleteButton->isHidden());
    QTest::keyClick(addressBox, Qt::Key_Backspace);
    EXPECT_TRUE(deleteButton->isHidden());

    QTest::keyClicks(addressBox, QStringLiteral("   "));
    EXPECT_FALSE(deleteButton->isHidden()) << "blanks count as an address";

    // setText emits textChanged but not textEdited, so this holds only if the button follows the
    // text itself rather than the typing.
    addressBox->setText(QStringLiteral("请输入自己的考试地址"));
    EXPECT_TRUE(deleteButton->isHidden()) << "the prompt typed by hand hides it";

    addressBox->setText(QStringLiteral("https://127.0.0.1:9/x"));
    QTest::mouseClick(deleteButton, Qt::LeftButton);
    EXPECT_EQ(addressBox->text(), QString());
    EXPECT_TRUE(deleteButton->isHidden());
}

TEST_F(MainWindowTest, EnterNavigatesOnReleaseWithoutTouchingTheExam) {
    state.QuestionList = {"q"};
    addressBox->setText(QStringLiteral("https://127.0.0.1:9/exam/1.htm"));
    // Press and release are sent apart, where keyClick would send both at once, to show which of
    // them navigates.
    QTest::keyPress(addressBox, Qt::Key_Return);
    EXPECT_TRUE(browser::ControlOf(*window->Browser())->url().isEmpty()) << "nothing on the press";
    QTest::keyRelease(addressBox, Qt::Key_Return);
    EXPECT_EQ(browser::ControlOf(*window->Browser())->url(),
              QUrl(QStringLiteral("https://127.0.0.1:9/exam/1.htm")));
    EXPECT_EQ(state.QuestionList.size(), 1u);
}

TEST_F(MainWindowTest, UpAndDownStepThroughTheQuestionsWhenTheButtonsAreEnabled) {
    state.QuestionList = {"q1", "q2"};
    state.AnswerBank = {"q1", "a1"};
    state.navigationLimit = 2;
    auto* answerBox = Find<QPlainTextEdit>(control::编辑框答案);
    // Questions and limit are ready at this point, so the disabled Next button is what holds the
    // step back; the same key steps once it is enabled.
    QTest::keyClick(answerBox, Qt::Key_Down);
    EXPECT_EQ(state.currentQuestion, 0) << "Next is disabled";
    Find(control::按钮下一题)->setEnabled(true);
    QTest::keyClick(answerBox, Qt::Key_Down);
    EXPECT_EQ(state.currentQuestion, 1);
    EXPECT_TRUE(answerBox->toPlainText().startsWith(QStringLiteral("第1题：q1\na1")));
    QTest::keyClick(Find(control::按钮下一题), Qt::Key_Down);
    EXPECT_EQ(state.currentQuestion, 2);
    // Up works although the test never enables Previous: the steps by Next have done that.
    QTest::keyClick(answerBox, Qt::Key_Up);
    EXPECT_EQ(state.currentQuestion, 1);
}

TEST_F(MainWindowTest, AKeyInTheAddressBoxStepsOnce) {
    // With three questions a key handled twice would land on 2 and could not pass for a single
    // step.
    state.QuestionList = {"q1", "q2", "q3"};
    state.navigationLimit = 3;
    Find(control::按钮下一题)->setEnabled(true);
    window->activateWindow();
    addressBox->setFocus();  // keys reach the control with the focus
    // A widget receives the keyboard focus while its window is active, so the activation is
    // awaited before the focus is checked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(QApplication::focusWidget(), addressBox);
    QTest::keyClick(addressBox, Qt::Key_Down);
    EXPECT_EQ(state.currentQuestion, 1)
        << "the box ignores Down and the window must not step again";
}

TEST_F(MainWindowTest, TheSearchButtonNeedsAQuestionOnShow) {
    auto* search = Find<QPushButton>(control::按钮搜索答案);
    search->show();
    // A disabled button ignores clicks, and then the message would never come.
    search->setEnabled(true);
    QTest::mouseClick(search, Qt::LeftButton);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], QStringLiteral("信息：|这不是一道题，请在题目出现时点击此按钮。"));
}

TEST_F(MainWindowTest, MenusOpenTheirLinks) {
    const QString site = QStringLiteral("https://maker.test:8080");
    std::map<QString, QAction*> actions;
    // Keyed by text, so of two actions with the same text the later one found would replace the
    // earlier.
    for (QAction* action : window->menuBar()->findChildren<QAction*>()) {
        actions[action->text()] = action;
    }
    for (const char* item :
         {"加群", "升级", "咨询管理员", "软件的使用", "证书不正确", "Velmora科技"}) {
        // Must precede the lookup below: operator[] would insert a null pointer for an unknown
        // text, and trigger would then be called on it.
        ASSERT_TRUE(actions.count(QString::fromUtf8(item))) << item;
        actions[QString::fromUtf8(item)]->trigger();
    }
    ASSERT_EQ(opened.size(), 6u);
    EXPECT_EQ(opened[0], QStringLiteral("https://chat.test/join?g=7"));
    EXPECT_EQ(opened[1], site + QStringLiteral("/about/"));
    EXPECT_EQ(opened[2], QStringLiteral("tencent://Message/?Uin=42&websiteName=Shop&Menu=yes"));
    EXPECT_EQ(opened[3], opened[1]) << "升级 and 软件的使用 open the same page";
    EXPECT_EQ(opened[4], site + QStringLiteral("/jianjie/2017/0420/24.html"));
    EXPECT_EQ(opened[5], site);

    actions[QStringLiteral("声明")]->trigger();
    ASSERT_FALSE(messages.empty());
    EXPECT_TRUE(messages.back().startsWith(QStringLiteral("免责声明|")));

    // This item does two things, keeping a value in the feature store and opening a search page,
    // and both are checked.
    actions[QStringLiteral("浏览器升级")]->trigger();
    EXPECT_EQ(store.values,
              (std::map<std::string, std::uint32_t>{
                  {std::string(browser::kGpuRenderingKey) + "|Quorvane2017正式版", 1}}))
        << "kept under the program's file name";
    EXPECT_EQ(opened.back(), QStringLiteral("https://search.test/s?wd=ie10"));
}

TEST_F(MainWindowTest, TheLayoutFollowsTheClientSize) {
    QWidget* client = window->centralWidget();
    // The expected places are taken from the actual client width, not from the size asked for. At
    // a width of 1016, for example, Next would sit at 678 and the answer box would be 658 wide.
    const int w = client->width();
    EXPECT_EQ(Find(control::按钮下一题)->x(), w - 338);
    EXPECT_EQ(Find(control::按钮初始化)->x(), w - 234);
    EXPECT_EQ(Find(control::编辑框答案)->width(), w - 358);
    EXPECT_EQ(Find(control::编辑框地址)->width(), w - 431);
    EXPECT_EQ(Find(control::超文本浏览框1)->width(), w - 15);
    EXPECT_EQ(Find(control::编辑框答案)->y(), 47);
}

TEST_F(MainWindowTest, EscapeClosesTheWindowUnlessTheFocusedControlTakesIt) {
    auto* open = Find<QPushButton>(control::按钮打开连接);
    // A push button that is not held down leaves Escape unhandled, so the key travels on to the
    // window.
    open->setFocus();
    QTest::keyClick(open, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(connections.answerDisconnects, 1) << "closed the way the close box closes it";
    EXPECT_EQ(connections.versionDisconnects, 1);
}

TEST_F(MainWindowTest, ClosingDisconnectsTheAnswerServiceAgainOnDestruction) {
    window->close();
    EXPECT_EQ(connections.answerDisconnects, 1);
    // The destructor disconnects without regard to the earlier close, which brings the count from
    // 1 to 2. The connections belong to the fixture and outlive the window, so the counter can
    // still be read.
    window.reset();
    EXPECT_EQ(connections.answerDisconnects, 2);
}

// With the real engine, an exam answered and its page's renderer killed as
// the out-of-memory killer would: the browser area says the page stopped and
// opens the same address again in one click; the answers already fetched
// can still be stepped through meanwhile.
TEST_F(MainWindowTest, AKilledRendererIsToldAndItsPageOpensAgainInOneClick) {
    const test::ScratchDir pages;
    std::ofstream(pages / "exam.htm") << "<p>exam</p>";
    const QUrl address = QUrl::fromLocalFile(QString::fromStdString((pages / "exam.htm").string()));
    browser::BrowserControl& browser = *browser::ControlOf(*window->Browser());
    // Connected before the load begins, so that its end cannot be missed.
    QSignalSpy finished(&browser, &QWebEngineView::loadFinished);
    browser.setUrl(address);
    ASSERT_TRUE(finished.wait(20000));
    state.QuestionList = {test::G("题目一")};
    state.AnswerBank = {test::G("题目一"), test::G("答案一")};
    state.navigationLimit = 1;
    Find<QPushButton>(control::按钮下一题)->setEnabled(true);

    const qint64 renderer = browser.page()->renderProcessPid();
    // The pid must be checked before kill: 0 would signal the test's whole process group and -1
    // every process it may reach.
    ASSERT_GT(renderer, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(renderer), SIGKILL), 0);
    QWidget* notice = nullptr;
    // The notice may not exist until the renderer's death has been noticed, so it is looked up
    // again on every poll, with the null check ahead of isVisible.
    QTRY_VERIFY_WITH_TIMEOUT(
        (notice = window->findChild<QWidget*>(QStringLiteral("页面停止提示"))) != nullptr &&
            notice->isVisible(),
        10000);
    EXPECT_FALSE(browser.isVisible());
    EXPECT_EQ(notice->parentWidget(), Find(control::超文本浏览框1));

    // A read of the page under way when it stopped ends with it; the press
    // is handled after that, at once.
    Find<QPushButton>(control::按钮下一题)->click();
    QTRY_VERIFY_WITH_TIMEOUT(
        Find<QPlainTextEdit>(control::编辑框答案)->toPlainText().contains(QStringLiteral("答案一")),
        500);

    // Drops the first load's signal, so that what is read below belongs to the reopened page.
    finished.clear();
    notice->findChild<QPushButton*>(QStringLiteral("按钮重新打开页面"))->click();
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_TRUE(finished.back().at(0).toBool()) << "the page loaded again";
    EXPECT_EQ(browser.url(), address);
    EXPECT_TRUE(browser.isVisible());
    EXPECT_FALSE(notice->isVisible());
    // The question and its answer are the two lines put in before the kill; opening the page again
    // must not empty the bank.
    EXPECT_EQ(state.AnswerBank.size(), 2U);
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    // Returning false passes the event on, so the window still paints as usual while being
    // counted.
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
    int paints = 0;
};

// The window as the program makes it: not shown yet.
class BrowserStartTest : public ::testing::Test, public test::MainWindowFixture {
  protected:
    // Installed before a test shows the window, so the very first paint is counted.
    BrowserStartTest() { window->installEventFilter(&painted); }

    browser::BrowserControl* MadeBrowser() const {
        return window->findChild<browser::BrowserControl*>();
    }

    PaintCounter painted;
    QSignalSpy started{window.get(), &MainWindow::BrowserStarted};
};

TEST_F(BrowserStartTest, TheBrowserIsMadeOnceAfterTheFirstPaint) {
    EXPECT_EQ(MadeBrowser(), nullptr) << "the engine must not hold up the window's making";
    int paintsWhenStarted = -1;
    // The paint count is taken at the moment of the signal. Read after the wait, it could include
    // paints that came later and would prove nothing about the order.
    QObject::connect(window.get(), &MainWindow::BrowserStarted, window.get(),
                     [&] { paintsWhenStarted = painted.paints; });

    window->show();
    ASSERT_TRUE(started.wait(10000));
    EXPECT_GE(paintsWhenStarted, 1) << "the window was on the screen first";
    browser::BrowserControl* browser = MadeBrowser();
    ASSERT_NE(browser, nullptr);
    QWidget* area = window->findChild<QWidget*>(Name(control::超文本浏览框1));
    EXPECT_EQ(browser->parentWidget(), area);
    QTRY_COMPARE(browser->geometry(), area->rect());
    EXPECT_EQ(browser::ControlOf(*window->Browser()), browser);

    window->resize(700, 500);
    QTRY_COMPARE(browser->geometry(), area->rect());
    // Lets the event loop run a little longer, so that a second browser made by a later paint or
    // by the resize would show up in the counts below.
    QTest::qWait(50);
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(window->findChildren<browser::BrowserControl*>().size(), 1);
}

TEST_F(BrowserStartTest, WhatNeedsTheBrowserBeforeThePaintMakesItAtOnce) {
    // The window has not been shown and no event loop runs between the click and the checks, so
    // the browser has to be made while the click is being handled.
    window->findChild<QPushButton*>(Name(control::按钮打开连接))->click();
    EXPECT_EQ(started.count(), 1);
    ASSERT_NE(MadeBrowser(), nullptr);
    EXPECT_EQ(painted.paints, 0);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QTest::qWait(50);
    EXPECT_EQ(started.count(), 1) << "the paint makes no second browser";
}

// An engine that cannot be loaded (its library gone or broken) leaves the
// window working: the user reads why in the browser's place, and what needs
// the browser does nothing instead of failing. The next need tries again.
TEST(BrowserEngineProblem, IsSaidInTheBrowsersPlaceAndTriedAgainOnTheNextNeed) {
    int asked = 0;
    // This source counts its calls and fails on each, so the counter tells how often the window
    // asked for an engine.
    test::MainWindowFixture fixture([&asked]() -> Expected<browser::BrowserEngine*> {
        ++asked;
        return Failure("quorvane-browser.so: cannot open shared object file");
    });
    MainWindow& window = *fixture.window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The first request follows the window's paint, which may come after the exposure, hence the
    // retrying comparison.
    QTRY_COMPARE(asked, 1);
    auto* problem = window.findChild<QLabel*>(QStringLiteral("browserEngineProblem"));
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->isVisible());
    EXPECT_TRUE(problem->text().contains(QStringLiteral("cannot open shared object file")));
    EXPECT_EQ(problem->parentWidget(), window.findChild<QWidget*>(Name(control::超文本浏览框1)));

    window.findChild<QPushButton*>(Name(control::按钮打开连接))->click();
    // Compared without waiting, because the click asks again during its own handling. A window
    // that remembered the first failure would stay at 1.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(window.Browser(), nullptr);
    // The same label is still in place after the second failure, so the user keeps seeing the
    // reason.
    EXPECT_TRUE(problem->isVisible());
}

}  // namespace
}  // namespace quorvane::app
