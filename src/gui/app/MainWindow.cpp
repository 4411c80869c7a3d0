/*
 * Builds the main window from a table of control specs, registers the widgets in the view, and
 * turns clicks, keys and window events into calls on the exam flow, the sounds and the other
 * windows. Each resize or show reads the controls' rectangles back, has new ones computed and
 * applies them. The browser comes later: the first paint posts StartBrowser, and an action that
 * needs it sooner calls the same method, which emits BrowserStarted or puts a message in the
 * browser's place. Arrow keys reach the flow through eventFilter or keyPressEvent, which share one
 * test so that a press is not routed twice.
 */
#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <utility>

#include "app/AnimatedPicture.h"
#include "app/MainWindowControls.h"
#include "app/MenuBuilder.h"
#include "app/PictureButton.h"
#include "browser/BrowserFeatures.h"
#include "browser/StoppedPageNotice.h"
#include "exam/ExamFlow.h"
#include "exam/ExamTexts.h"
#include "help/Disclaimer.h"
#include "platform/SoundOutput.h"
#include "platform/SystemVersion.h"
#include "qt/EmbeddedAsset.h"
#include "qt/GbkQt.h"

namespace quorvane::app {
namespace {

namespace control = exam::control;

// Taken from the control table, so that ClearAddressPrompt and UpdateDeleteAddressButton compare
// with the very text MakeControl put in the box.
const QString kAddressPrompt = gui::FromUtf8(MainWindowControl(control::编辑框地址).text);

QString Name(control::Name name) {
    return gui::FromUtf8(name);
}

// Sized in pixels, not points, so that text keeps its proportion to the table's pixel rectangles
// whatever the screen's resolution setting.
QFont FontOfHeight(int pixels) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// Coordinates are relative to the parent, as they are in Apply, so a rectangle read here can be
// written back unchanged.
Rect RectOf(const QWidget& widget) {
    const QRect r = widget.geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void Apply(QWidget& widget, const Rect& rect) {
    widget.setGeometry(rect.left, rect.top, rect.width, rect.height);
}

// Plain text format makes markup characters in a label appear as typed; Qt would otherwise guess
// from the content whether it is rich text.
QLabel* MakeLabel(const ControlSpec& spec, const char* color, QWidget* parent) {
    auto* label = new QLabel(gui::FromUtf8(spec.text), parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(QLatin1String(color)));
    return label;
}

// The widget of the kind one line of the control table names, with its
// text or pictures; the rest of the line is applied once it is registered.
WidgetExamView::Control MakeControl(const ControlSpec& spec, QWidget* parent) {
    WidgetExamView::Control made;
    switch (spec.kind) {
        case ControlKind::Caption:
            made = MakeLabel(spec, "white", parent);
            break;
        case ControlKind::StatusLabel:
            made = MakeLabel(spec, "black", parent);
            break;
        case ControlKind::AddressBox:
            made = new QLineEdit(gui::FromUtf8(spec.text), parent);
            break;
        case ControlKind::AnswerBox: {
            auto* box = new QPlainTextEdit(parent);
            box->setReadOnly(true);
            box->setLineWrapMode(QPlainTextEdit::WidgetWidth);
            // With the bar permanently there, the width at which lines wrap does not change when
            // an answer grows past the box.
            box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            box->setStyleSheet(QStringLiteral(
                "QPlainTextEdit { background: white; color: black; border: 1px solid gray; }"));
            made = box;
            break;
        }
        case ControlKind::Button:
            made = new QPushButton(gui::FromUtf8(spec.text), parent);
            break;
        case ControlKind::PictureButton: {
            // Loaded once and passed for both of the button's remaining pictures.
            const QPixmap hot(gui::FromUtf8(spec.hotPicture));
            made = new PictureButton(QPixmap(gui::FromUtf8(spec.picture)), hot, hot, parent);
            break;
        }
        case ControlKind::Picture:
            made = new AnimatedPicture(gui::FromUtf8(spec.picture), parent);
            break;
        case ControlKind::BrowserArea: {
            // The area starts empty. Its layout has no margins, so a notice added by
            // ShowEngineProblem or ShowStoppedPage fills it, and a hidden widget in the layout
            // takes no room.
            auto* area = new QWidget(parent);
            (new QVBoxLayout(area))->setContentsMargins(0, 0, 0, 0);
            made = area;
            break;
        }
    }
    return made;
}

// What a line of the control table says of any widget: its name, place,
// accessible name, font and first state.
void ApplySpec(QWidget& widget, const ControlSpec& spec) {
    widget.setObjectName(Name(spec.name));
    Apply(widget, spec.design);
    if (!spec.accessibleName.empty()) {
        widget.setAccessibleName(gui::FromUtf8(spec.accessibleName));
    }
    // Zero in the table leaves the widget with the font it inherits.
    if (spec.fontPixels != 0) {
        widget.setFont(FontOfHeight(spec.fontPixels));
    }
    widget.setEnabled(spec.enabled);
    // An explicit false matters: a child that was not hidden by name would appear together with
    // its parent when the window is shown.
    widget.setVisible(spec.shown);
}

}  // namespace

// The parts are moved into parts_ before the body runs, so the body reads them from the member,
// not from the emptied argument.
MainWindow::MainWindow(MainWindowParts parts)
    : parts_(std::move(parts)), background_(QStringLiteral(":/assets/background.jpg")) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/assets/icon.ico")));
    // The controls must exist before the first resize or show event, because LayoutControls looks
    // up each table entry in the view.
    CreateControls();
    menuBar()->setObjectName(QStringLiteral("超级菜单1"));
    menuBar()->setStyleSheet(
        QStringLiteral("QMenuBar { background: #1f4e79; color: white; }"
                       "QMenuBar::item:selected { background: #2e75b6; }"
                       "QMenu { background: #f3f8fc; border: 1px solid #1f4e79; }"
                       "QMenu::item:selected { background: #2e75b6; color: white; }"));
    BuildMenus(*menuBar(), MainMenus({.openLink = parts_.desktop.openExternalLink,
                                      .showDisclaimer = [this] { ShowDisclaimer(); },
                                      .upgradeBrowser = [this] { UpgradeBrowser(); }},
                                     parts_.settings));

    resize(1000, 650);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->geometry();
        // Centres the window by its size without the frame: on a 1920 by 1080 screen its corner
        // goes to 460, 215.
        move((available.width() - 1000) / 2, (available.height() - 650) / 2);
    }
    // This disables the children too. When the window is enabled later, those that ApplySpec
    // disabled themselves stay disabled.
    setEnabled(false);
    secondSoundTimer_.setObjectName(QStringLiteral("时钟3"));
    connect(&secondSoundTimer_, &QTimer::timeout, this, &MainWindow::OnSecondSoundTimer);
    secondSoundTimer_.start(5000);
    parts_.sounds.Play(gui::EmbeddedAsset(QStringLiteral(":/assets/startup.wav")));
}

// The order matters, and it runs ahead of Qt's own deletion of children and of the members. Both
// window pointers are QPointers, so one whose window has already been deleted is null here and
// nothing is deleted twice.
MainWindow::~MainWindow() {
    parts_.answers.DisconnectAnswerService();
    parts_.versionCheck.DisconnectVersionCheck();
    delete tutorial_;  // it plays through this window's sound output
    // Comes after the tutorial is gone, so that sounds it started are stopped as well.
    parts_.sounds.StopAll();
    if (searchWindow_) {
        delete searchWindow_;
    }
    // The profile, made before the browser, would otherwise go before the
    // browser page that uses it, which the engine warns of and may not survive.
    delete centralWidget();
}

// Several paths lead here: the call posted by the first paint, Browser(), the open button and the
// answer search. The first check makes whichever comes later do nothing, while a failed attempt
// leaves browser_ null and so allows another.
void MainWindow::StartBrowser() {
    if (browser_ != nullptr) {
        return;
    }
    const Expected<browser::BrowserEngine*> engine = parts_.browserEngine();
    if (!engine) {
        ShowEngineProblem(engine.error());
        return;
    }
    // An earlier attempt may have left its message in the area; hiding it gives the room back to
    // the page.
    if (engineProblem_ != nullptr) {
        engineProblem_->hide();
    }
    engine_ = *engine;
    browser_ = &engine_->MakeExamBrowser(
        *browserArea_, {.progress = [this](int percent) { emit PageProgress(percent); },
                        .documentReady = [this] { emit DocumentReady(); },
                        .stopped = [this](const QString& cause) { ShowStoppedPage(cause); }});
    // Emitted last, when browser_ is set, so a slot that calls Browser() gets it without starting
    // another. Directly connected slots finish before this returns, so the page is bound by the
    // time the open button goes on to call the flow.
    emit BrowserStarted();
}

// Without its engine the window still shows the answers it has and the
// menus; the user is told why there is no page, in its place.
void MainWindow::ShowEngineProblem(const std::string& reason) {
    qWarning("the browser cannot start: %s", reason.c_str());
    // Made at the first failure and reused; a later failure replaces the text and shows the label
    // again.
    if (engineProblem_ == nullptr) {
        engineProblem_ = new QLabel(browserArea_);
        engineProblem_->setObjectName(QStringLiteral("browserEngineProblem"));
        engineProblem_->setWordWrap(true);
        engineProblem_->setAlignment(Qt::AlignCenter);
        engineProblem_->setTextFormat(Qt::PlainText);
        browserArea_->layout()->addWidget(engineProblem_);
    }
    engineProblem_->setText(QStringLiteral("浏览器组件无法加载，请重新安装本程序。\n\n") +
                            gui::FromUtf8(reason));
    engineProblem_->show();
}

// The exam state is left alone: the answers already fetched can still be
// stepped through, and the page opened again is a load like any other.
void MainWindow::ShowStoppedPage(const QString& cause) {
    qWarning("the exam page stopped: %s; the user is offered to open it again",
             qUtf8Printable(cause));
    if (stoppedNotice_ == nullptr) {
        stoppedNotice_ = new browser::StoppedPageNotice(browserArea_);
        browserArea_->layout()->addWidget(stoppedNotice_);
        // Connected where the notice is made, not each time it is shown; otherwise a page that
        // stopped twice would be reopened twice by one click.
        connect(stoppedNotice_, &browser::StoppedPageNotice::ReopenRequested, this, [this] {
            stoppedNotice_->hide();
            browser_->Widget().show();
            browser_->ReopenStoppedPage();
        });
    }
    // The notice takes the page's place by swapping visibility, and the handler above swaps them
    // back before reopening.
    browser_->Widget().hide();
    stoppedNotice_->show();
}

browser::ExamBrowserView* MainWindow::Browser() {
    StartBrowser();
    return browser_;
}

// Walks the table in order, making, registering and setting up one control at a time.
// ConnectControls comes last because it looks controls up by name and needs them all registered.
void MainWindow::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    QWidget* previousInTabChain = nullptr;
    for (const ControlSpec& spec : MainWindowControls()) {
        parts_.view.Add(spec.name, MakeControl(spec, client));
        QWidget& widget = parts_.view.Widget(spec.name);
        ApplySpec(widget, spec);
        if (!spec.over.empty() || spec.overEverything) {
            widget.raise();  // over what was made before it
        }
        // Chains each focusable control to the previous one: for A, B and C the calls are A to B,
        // then B to C. Controls that take no focus are skipped without breaking the chain.
        if (spec.takesFocus) {
            if (previousInTabChain != nullptr) {
                setTabOrder(previousInTabChain, &widget);
            }
            previousInTabChain = &widget;
        }
    }
    parts_.view.SetText(control::编辑框答案, exam::texts::InitialAnswerText());
    ConnectControls();
}

// The type given to Control must fit the kind the table has for that name, as the result of the
// cast is dereferenced at once. Changing a kind in the table means checking the types here.
void MainWindow::ConnectControls() {
    addressBox_ = &Control<QLineEdit>(control::编辑框地址);
    addressBox_->installEventFilter(this);
    // The box already holds its table text, so no signal comes for it and the delete button keeps
    // the visibility from its own table line until the first change.
    connect(addressBox_, &QLineEdit::textChanged, this, &MainWindow::UpdateDeleteAddressButton);
    deleteButton_ = &Control<QAbstractButton>(control::图形按钮删除网站);
    // Emptying the box emits textChanged, which in turn hides this button.
    connect(deleteButton_, &QAbstractButton::clicked, this,
            [this] { addressBox_->setText(QString()); });
    answerBox_ = &Control<QPlainTextEdit>(control::编辑框答案);
    answerBox_->installEventFilter(this);
    // Asked for as a QLabel because AnimatedPicture declares no Q_OBJECT, which qobject_cast
    // requires of its target type.
    loadingPicture_ = &Control<QLabel>(control::图片框加载);
    loadingPicture_->installEventFilter(this);
    browserArea_ = &parts_.view.Widget(control::超文本浏览框1);

    // The filter goes on all these buttons, but RoutesNavigationKeys picks out two of them. An
    // arrow key pressed on another one gets to keyPressEvent if the button leaves it unhandled.
    const auto onClick = [this](control::Name name, auto action) {
        auto& button = Control<QPushButton>(name);
        button.installEventFilter(this);  // the arrow keys step through the questions
        connect(&button, &QPushButton::clicked, this, action);
    };
    onClick(control::按钮打开连接, [this] {
        StartBrowser();  // the flow loads the address into it
        parts_.flow.OpenExamLink();
    });
    onClick(control::按钮上一题, [this] { parts_.flow.ShowPreviousQuestion(); });
    onClick(control::按钮下一题, [this] { parts_.flow.ShowNextQuestion(); });
    onClick(control::按钮初始化, [this] { parts_.flow.InitializeExam(); });
    onClick(control::按钮搜索答案, [this] { OpenAnswerSearch(); });
    onClick(control::按钮查看教程, [this] { OpenTutorial(); });
    Control<QPushButton>(control::按钮查看教程).setCursor(Qt::PointingHandCursor);
}

void MainWindow::OpenTutorial() {
    // The pointer becomes null by itself once the window object is deleted, so a non-null value
    // means there is a window to bring forward.
    if (tutorial_ != nullptr) {
        if (tutorial_->isMinimized()) {
            // Clears the minimized flag alone, so a window that was maximized before comes back
            // maximized.
            tutorial_->setWindowState(tutorial_->windowState() & ~Qt::WindowMinimized);
        }
        tutorial_->raise();
        tutorial_->activateWindow();
        return;
    }
    tutorial_ = new help::TutorialWindow(tutorialState_, parts_.sounds);
    tutorial_->show();
}

// The timer repeats, so if the sound cannot be played at 5 seconds it is tried again at 10, 15 and
// so on, until one attempt succeeds.
void MainWindow::OnSecondSoundTimer() {
    if (parts_.sounds.Play(gui::EmbeddedAsset(QStringLiteral(":/assets/second.wav")))) {
        secondSoundTimer_.stop();
    }
}

// Return is the main key and Enter the one on the keypad; other keys are ignored. The browser is
// made here if need be, and the address is dropped when that fails.
void MainWindow::NavigateToTypedAddress(int keyCode) {
    if (keyCode != Qt::Key_Return && keyCode != Qt::Key_Enter) {
        return;
    }
    if (browser::ExamBrowserView* browser = Browser()) {
        browser->SetAddress(gui::ToGbk(addressBox_->text()));
    }
}

// Compares the whole text, so a click in the box does not wipe an address the user has typed.
void MainWindow::ClearAddressPrompt() {
    if (addressBox_->text() == kAddressPrompt) {
        addressBox_->setText(QString());
    }
}

// The button is hidden while the prompt stands, stays hidden when a click empties the box, and
// appears with the first character typed.
void MainWindow::UpdateDeleteAddressButton() {
    const QString text = addressBox_->text();
    deleteButton_->setVisible(!text.isEmpty() && text != kAddressPrompt);
}

void MainWindow::ShowConnectingNotice() {
    parts_.desktop.showMessage(QStringLiteral("请稍后，正在连接服务器..."),
                               QStringLiteral("系统提示"), false);
}

void MainWindow::OpenAnswerSearch() {
    // Question numbers start at 1, so zero or less means there is none to search for. The button's
    // enabled state is a second condition: a positive number alone is not enough.
    if (parts_.state.currentQuestion <= 0 || !parts_.view.IsEnabled(control::按钮上一题)) {
        parts_.desktop.showMessage(QStringLiteral("这不是一道题，请在题目出现时点击此按钮。"),
                                   kInfoCaption, false);
        return;
    }
    // An open search window is brought forward as it is; the current question is not passed to it.
    if (searchWindow_) {
        if (searchWindow_->isMinimized()) {
            searchWindow_->showNormal();
        }
        searchWindow_->raise();
        searchWindow_->activateWindow();
        return;
    }
    // Question 3 is entry 2 of the list. A number past the end of the list gives an empty search
    // text instead of reading outside it.
    const auto index = static_cast<std::size_t>(parts_.state.currentQuestion - 1);
    const std::string question =
        index < parts_.state.QuestionList.size() ? parts_.state.QuestionList[index] : std::string();
    StartBrowser();
    // The engine pointer is set when the browser is made, so null here means the start has just
    // failed.
    if (engine_ == nullptr) {
        return;  // the browser's place says why
    }
    searchWindow_ = engine_->MakeAnswerSearchWindow(parts_.settings.searchEngine, question);
    searchWindow_->show();
}

void MainWindow::ShowDisclaimer() {
    parts_.desktop.showMessage(gui::FromGbk(help::DisclaimerText()), QStringLiteral("免责声明"),
                               false);
}

void MainWindow::UpgradeBrowser() {
    const Expected<int> applied = browser::ApplyBrowserFeatures(
        parts_.settingsStore, platform::WindowsVersion(), parts_.executableName);
    if (!applied) {
        qWarning("the browser settings were not kept: %s", applied.error().c_str());
    }
    // The upgrade page helps whether or not the settings were kept; without a
    // result it is the newer browser's, as on every system but 5.1.
    parts_.desktop.openExternalLink(gui::FromUtf8(
        browser::BrowserUpgradeSearchAddress(parts_.settings.searchEngine, applied.value_or(2))));
}

void MainWindow::LayoutControls() {
    // The layout works from where the controls are now, not from the table's design rectangles.
    // All new places are computed from this snapshot before the first control moves.
    ControlRects current;
    for (const ControlSpec& spec : MainWindowControls()) {
        current.emplace(spec.name, RectOf(parts_.view.Widget(spec.name)));
    }
    const QWidget* client = centralWidget();
    // The client size leaves out the menu bar, while the frame size takes in the title bar and
    // borders; the two must not be swapped.
    const ControlRects placed = LayoutMainWindow(
        current, {client->width(), client->height()},
        {frameGeometry().width(), frameGeometry().height()},
        parts_.view.IsEnabled(control::按钮初始化), parts_.view.IsEnabled(control::按钮下一题));
    for (const auto& [name, rect] : placed) {
        Apply(parts_.view.Widget(name), rect);
    }
}

// Both key paths ask this, which keeps them from passing on the same press. Null, as when no
// widget has the focus, gives false, so the window then routes the key itself.
bool MainWindow::RoutesNavigationKeys(const QObject* control) const {
    return control != nullptr && (control == addressBox_ || control == answerBox_ ||
                                  control == &parts_.view.Widget(control::按钮上一题) ||
                                  control == &parts_.view.Widget(control::按钮下一题));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && RoutesNavigationKeys(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Auto-repeat is not filtered out here, so holding an arrow key calls the flow repeatedly.
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            parts_.flow.HandleNavigationKey(key == Qt::Key_Up ? exam::ExamFlow::kVirtualKeyUp
                                                              : exam::ExamFlow::kVirtualKeyDown);
        }
        return false;  // the control handles the key as usual too
    }
    if (watched == addressBox_ && event->type() == QEvent::KeyRelease) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        // A held key can send a release for each repeat; skipping those gives one navigation per
        // real press.
        if (!keyEvent->isAutoRepeat()) {
            NavigateToTypedAddress(keyEvent->key());
        }
    } else if (watched == addressBox_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ClearAddressPrompt();
    } else if (watched == loadingPicture_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShowConnectingNotice();
        // Stops the press here, so the label does not handle it and it does not travel on to its
        // parent.
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutControls();
}

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The picture is stretched over the area below the menu bar, and shows through the labels
    // because their background is transparent.
    const QRect client = centralWidget() != nullptr ? centralWidget()->geometry() : rect();
    painter.drawPixmap(client, background_);
    QMainWindow::paintEvent(event);
    if (browser_ == nullptr && !browserStartPosted_) {
        // The frame being painted reaches the screen before the posted start
        // runs; with it the engine's start-up comes after the first sight of
        // the window instead of before.
        browserStartPosted_ = true;
        // The flag limits this to one posted start. After a failed one browser_ is still null, and
        // without the flag each repaint would try to load the engine again.
        QTimer::singleShot(0, this, &MainWindow::StartBrowser);
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Closing this way passes through closeEvent, so the connections are cut just as they are from
    // the title bar.
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // A key a routing control left unhandled comes here too: it was routed already.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        !RoutesNavigationKeys(QApplication::focusWidget())) {
        parts_.flow.HandleNavigationKey(event->key() == Qt::Key_Up
                                            ? exam::ExamFlow::kVirtualKeyUp
                                            : exam::ExamFlow::kVirtualKeyDown);
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The destructor makes the same two calls, which also covers a window destroyed without being
    // closed; both must therefore accept being called twice.
    parts_.answers.DisconnectAnswerService();
    parts_.versionCheck.DisconnectVersionCheck();
    event->accept();
    // The program ends with this window; the tutorial, owned by none, goes with it.
    if (tutorial_ != nullptr) {
        // By default Qt quits when the last visible top-level window closes, so a tutorial left
        // open would keep the program running.
        tutorial_->close();
    }
}

// The layout depends on the states of two buttons as well as on sizes, and those can change while
// the window is hidden without causing a resize event.
void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    LayoutControls();
}

}  // namespace quorvane::app
