#include "app/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMovie>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>

#include "BuildSettings.h"
#include "app/MainWindowLayout.h"
#include "app/PictureButton.h"
#include "browser/AnswerSearchWindow.h"
#include "browser/BrowserControl.h"
#include "browser/BrowserFeatureSettings.h"
#include "browser/PageDocument.h"
#include "browser/QtSettingsStore.h"
#include "exam/ExamTexts.h"
#include "exam/ResultPage.h"
#include "help/Disclaimer.h"
#include "help/TutorialWindow.h"
#include "platform/MachineNumber.h"
#include "platform/SoundPlayer.h"
#include "qt/EmbeddedAsset.h"
#include "qt/GbkQt.h"
#include "update/VersionCheck.h"
#include "update/VersionChecker.h"

namespace quorvane::app {
namespace {

namespace control = exam::control;

const QString kCaption = QStringLiteral("Quorvane2017正式版");
const QString kAddressPrompt = QStringLiteral("请输入自己的考试地址");
const QString kInfoCaption = QStringLiteral("信息：");

QString Name(control::Name name) {
    return gui::FromUtf8(name);
}

QFont FontOfHeight(int pixels) {
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setPixelSize(pixels);
    font.setWeight(QFont::Normal);
    return font;
}

// The plain-text box keeps paragraphs, not CR LF; the exam texts use CR LF.
QString ForTextBox(std::string_view gbk) {
    QString text = gui::FromGbk(gbk);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

Rect RectOf(const QWidget* widget) {
    const QRect r = widget->geometry();
    return {r.x(), r.y(), r.width(), r.height()};
}

void Apply(QWidget* widget, const Rect& rect) {
    widget->setGeometry(rect.left, rect.top, rect.width, rect.height);
}

}  // namespace

MainWindow::MainWindow(exam::ExamState& state, exam::AnswerChannel& answers,
                       MainWindowServices services)
    : state_(state),
      answers_(answers),
      services_(std::move(services)),
      background_(QStringLiteral(":/assets/background.jpg")),
      profile_(browser::ProgramProfile(this)),
      sounds_(services_.sounds != nullptr ? services_.sounds : new platform::SoundPlayer(this)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(kCaption);
    setWindowIcon(QIcon(QStringLiteral(":/assets/icon.ico")));
    CreateControls();
    CreateMenus();

    update::VersionChecker::Window checkWindow;
    checkWindow.setLoadingVisible = [this](bool visible) { loadingPicture_->setVisible(visible); };
    checkWindow.enable = [this] { setEnabled(true); };
    checkWindow.showMaintenanceNotice = [this] {
        services_.showMessage(
            QStringLiteral(
                "服务器正在维护，请稍后再试，如果长时间错误，请检查网络或请联系管理员。"),
            kInfoCaption, false);
    };
    checkWindow.askToUpdate = [this](const QString& message) {
        return services_.showMessage(message, QStringLiteral("版本更新"), true);
    };
    checkWindow.openAboutPage = [this] {
        services_.openExternalLink(gui::FromUtf8(settings::kMakerSiteAddress) +
                                   QStringLiteral("/about/"));
    };
    checkWindow.localVersion = [this] {
        const QString path =
            QFileInfo(services_.executablePath).absolutePath() + QLatin1Char('/') + kCaption;
        return update::ReadExecutableVersion(path.toStdString());
    };
    versionChecker_ =
        new update::VersionChecker(gui::FromUtf8(settings::kVersionServiceAddress),
                                   settings::kVersionServicePort, std::move(checkWindow), this);

    flow_ = std::make_unique<exam::ExamFlow>(
        state_, *this, *this, answers_, *this,
        exam::ResultPageAddress(services_.examHost.empty() ? settings::kExamHost
                                                           : services_.examHost),
        platform::ReadMachineNumber());

    resize(1000, 650);
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect available = screen->geometry();
        move((available.width() - 1000) / 2, (available.height() - 650) / 2);
    }
    setEnabled(false);
    OnCreated();
}

MainWindow::~MainWindow() {
    answers_.DisconnectAnswerService();
    versionChecker_->Disconnect();
    delete tutorial_;  // it plays through this window's sound output
    sounds_->StopAll();
    if (searchWindow_) {
        delete searchWindow_;
    }
}

void MainWindow::CreateControls() {
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    setCentralWidget(client);
    const MainWindowGeometry design = DesignGeometry();

    auto* addressCaption = new QLabel(QStringLiteral("考试地址—>"), client);
    addressCaption->setObjectName(Name(control::透明标签考试地址));
    addressCaption->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    addressCaption->setTextFormat(Qt::PlainText);
    Apply(addressCaption, design.透明标签考试地址);

    addressBox_ = new QLineEdit(kAddressPrompt, client);
    addressBox_->setObjectName(Name(control::编辑框地址));
    Apply(addressBox_, design.编辑框地址);
    addressBox_->installEventFilter(this);
    connect(addressBox_, &QLineEdit::textChanged, this, &MainWindow::UpdateDeleteAddressButton);

    deleteButton_ = new PictureButton(QPixmap(QStringLiteral(":/assets/delete-normal.jpg")),
                                      QPixmap(QStringLiteral(":/assets/delete-hot.png")),
                                      QPixmap(QStringLiteral(":/assets/delete-hot.png")), client);
    deleteButton_->setObjectName(Name(control::图形按钮删除网站));
    Apply(deleteButton_, design.图形按钮删除网站);
    deleteButton_->hide();
    connect(deleteButton_, &QAbstractButton::clicked, this,
            [this] { addressBox_->setText(QString()); });

    auto button = [&](control::Name name, const QString& text, const Rect& rect, bool enabled) {
        auto* pushButton = new QPushButton(text, client);
        pushButton->setObjectName(Name(name));
        Apply(pushButton, rect);
        pushButton->setEnabled(enabled);
        pushButton->installEventFilter(this);
        return pushButton;
    };
    QPushButton* openLink =
        button(control::按钮打开连接, QStringLiteral("打开考试连接"), design.按钮打开连接, true);
    connect(openLink, &QPushButton::clicked, this, [this] { flow_->OpenExamLink(); });

    answerBox_ = new QPlainTextEdit(client);
    answerBox_->setObjectName(Name(control::编辑框答案));
    answerBox_->setReadOnly(true);
    answerBox_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    answerBox_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    answerBox_->setFont(FontOfHeight(19));
    answerBox_->setStyleSheet(QStringLiteral(
        "QPlainTextEdit { background: white; color: black; border: 1px solid gray; }"));
    answerBox_->setPlainText(ForTextBox(exam::texts::InitialAnswerText()));
    Apply(answerBox_, design.编辑框答案);
    answerBox_->installEventFilter(this);

    QPushButton* previous =
        button(control::按钮上一题, QStringLiteral("上一题"), design.按钮上一题, false);
    connect(previous, &QPushButton::clicked, this, [this] { flow_->ShowPreviousQuestion(); });
    QPushButton* next =
        button(control::按钮下一题, QStringLiteral("下一题"), design.按钮下一题, false);
    connect(next, &QPushButton::clicked, this, [this] { flow_->ShowNextQuestion(); });
    QPushButton* initialize =
        button(control::按钮初始化, QStringLiteral("初始化"), design.按钮初始化, false);
    connect(initialize, &QPushButton::clicked, this, [this] { flow_->InitializeExam(); });
    QPushButton* search =
        button(control::按钮搜索答案, QStringLiteral("搜索答案"), design.按钮搜索答案, false);
    search->hide();
    connect(search, &QPushButton::clicked, this, &MainWindow::OpenAnswerSearch);
    QPushButton* tutorial =
        button(control::按钮查看教程, QStringLiteral("查看教程"), design.按钮查看教程, true);
    tutorial->setCursor(Qt::PointingHandCursor);
    tutorial->setFont(FontOfHeight(13));
    connect(tutorial, &QPushButton::clicked, this, &MainWindow::OpenTutorial);

    auto* status = new QLabel(QStringLiteral("状态："), client);
    status->setObjectName(Name(control::透明标签连接状态));
    status->setTextFormat(Qt::PlainText);
    status->setStyleSheet(QStringLiteral("color: black; background: transparent;"));
    Apply(status, design.透明标签连接状态);

    auto picture = [&](control::Name name, const QString& resource, const Rect& rect) {
        auto* label = new QLabel(client);
        label->setObjectName(Name(name));
        label->setScaledContents(true);
        auto* movie = new QMovie(resource, QByteArray(), label);
        label->setMovie(movie);
        movie->start();
        Apply(label, rect);
        return label;
    };
    browser_ = new browser::BrowserControl(profile_, client);
    browser_->setObjectName(Name(control::超文本浏览框1));
    Apply(browser_, design.超文本浏览框1);
    connect(browser_, &browser::BrowserControl::PageProgress, this, [this](int percent) {
        if (!flow_->OnPageProgress(percent)) {
            browser_->RepeatFinishedProgressLater();
        }
    });
    connect(browser_, &browser::BrowserControl::DocumentReady, this,
            [this] { flow_->OnDocumentReady(); });

    picture(control::图片框提示, QStringLiteral(":/assets/hint.gif"), design.图片框提示)->hide();
    loadingPicture_ =
        picture(control::图片框加载, QStringLiteral(":/assets/loading.gif"), design.图片框加载);
    loadingPicture_->installEventFilter(this);

    // Stacking: the delete button over the address box, the search button
    // over the answer box, the two pictures over everything.
    deleteButton_->raise();
    search->raise();
    Control(control::图片框提示)->raise();
    loadingPicture_->raise();
}

void MainWindow::CreateMenus() {
    // 超级菜单1: the menu bar's own look.
    menuBar()->setObjectName(QStringLiteral("超级菜单1"));
    menuBar()->setStyleSheet(
        QStringLiteral("QMenuBar { background: #1f4e79; color: white; }"
                       "QMenuBar::item:selected { background: #2e75b6; }"
                       "QMenu { background: #f3f8fc; border: 1px solid #1f4e79; }"
                       "QMenu::item:selected { background: #2e75b6; color: white; }"));
    const QString site = gui::FromUtf8(settings::kMakerSiteAddress);
    auto link = [this](const QString& address) {
        return [this, address] { services_.openExternalLink(address); };
    };

    QMenu* about = menuBar()->addMenu(QStringLiteral("关于"));
    about->addAction(QStringLiteral("声明"), this, &MainWindow::ShowDisclaimer);
    about->addAction(QStringLiteral("加群"), this,
                     link(gui::FromUtf8(settings::kChatGroupJoinLink)));
    about->addAction(QStringLiteral("升级"), this, link(site + QStringLiteral("/about/")));
    QMenu* help = menuBar()->addMenu(QStringLiteral("求助"));
    help->addAction(
        QStringLiteral("咨询管理员"), this,
        link(QStringLiteral("tencent://Message/?Uin=") +
             gui::FromUtf8(settings::kAdministratorChatNumber) + QStringLiteral("&websiteName=") +
             gui::FromUtf8(settings::kAdministratorSiteName) + QStringLiteral("&Menu=yes")));
    help->addAction(QStringLiteral("浏览器升级"), this, &MainWindow::UpgradeBrowser);
    help->addAction(QStringLiteral("软件的使用"), this, link(site + QStringLiteral("/about/")));
    help->addAction(QStringLiteral("证书不正确"), this,
                    link(site + QStringLiteral("/jianjie/2017/0420/24.html")));
    QMenu* home = menuBar()->addMenu(QStringLiteral("官网"));
    home->addAction(QStringLiteral("Velmora科技"), this, link(site));
}

void MainWindow::OnCreated() {
    if (!services_.lockPath.isEmpty()) {
        platform::SingleInstanceLock::Result result =
            platform::SingleInstanceLock::Acquire(services_.lockPath.toStdString());
        if (std::holds_alternative<platform::SingleInstanceLock::AnotherCopyRuns>(result)) {
            services_.showMessage(QStringLiteral("该程序已经在运行"), kInfoCaption, false);
            std::exit(0);
        }
        if (auto* held = std::get_if<platform::SingleInstanceLock>(&result)) {
            lock_.emplace(std::move(*held));
        }
    }
    versionChecker_->Start();
    secondSoundTimer_.setObjectName(QStringLiteral("时钟3"));
    connect(&secondSoundTimer_, &QTimer::timeout, this, &MainWindow::OnSecondSoundTimer);
    secondSoundTimer_.start(5000);
    sounds_->Play(gui::EmbeddedAsset(QStringLiteral(":/assets/startup.wav")));
}

void MainWindow::OpenTutorial() {
    if (tutorial_ != nullptr) {
        if (tutorial_->isMinimized()) {
            tutorial_->setWindowState(tutorial_->windowState() & ~Qt::WindowMinimized);
        }
        tutorial_->raise();
        tutorial_->activateWindow();
        return;
    }
    tutorial_ = new help::TutorialWindow(tutorialState_, *sounds_);
    tutorial_->show();
}

void MainWindow::OnSecondSoundTimer() {
    if (sounds_->Play(gui::EmbeddedAsset(QStringLiteral(":/assets/second.wav")))) {
        secondSoundTimer_.stop();
    }
}

void MainWindow::ApplyAnswerReply(const std::string& replyText) {
    flow_->ApplyAnswerReply(replyText);
}

QWidget* MainWindow::Control(exam::control::Name name) const {
    return findChild<QWidget*>(Name(name));
}

bool MainWindow::IsEnabled(exam::control::Name name) const {
    const QWidget* widget = Control(name);
    return widget != nullptr && widget->isEnabled();
}

void MainWindow::SetEnabled(exam::control::Name name, bool enabled) {
    if (QWidget* widget = Control(name)) {
        widget->setEnabled(enabled);
    }
}

bool MainWindow::IsVisible(exam::control::Name name) const {
    const QWidget* widget = Control(name);
    return widget != nullptr && !widget->isHidden();
}

void MainWindow::SetVisible(exam::control::Name name, bool visible) {
    if (QWidget* widget = Control(name)) {
        widget->setVisible(visible);
    }
}

int MainWindow::LeftEdge(exam::control::Name name) const {
    const QWidget* widget = Control(name);
    return widget != nullptr ? widget->x() : 0;
}

void MainWindow::SetLeftEdge(exam::control::Name name, int left) {
    if (QWidget* widget = Control(name)) {
        widget->move(left, widget->y());
    }
}

std::string MainWindow::Text(exam::control::Name name) const {
    const QWidget* widget = Control(name);
    if (const auto* line = qobject_cast<const QLineEdit*>(widget)) {
        return gui::ToGbk(line->text());
    }
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(widget)) {
        QString text = box->toPlainText();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        return gui::ToGbk(text);
    }
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return gui::ToGbk(label->text());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return gui::ToGbk(button->text());
    }
    return {};
}

void MainWindow::SetText(exam::control::Name name, std::string_view text) {
    QWidget* widget = Control(name);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(gui::FromGbk(text));
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(widget)) {
        box->setPlainText(ForTextBox(text));
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(gui::FromGbk(text));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(gui::FromGbk(text));
    }
}

void MainWindow::AppendText(exam::control::Name name, std::string_view text) {
    if (auto* box = qobject_cast<QPlainTextEdit*>(Control(name))) {
        box->moveCursor(QTextCursor::End);
        box->insertPlainText(ForTextBox(text));
        box->moveCursor(QTextCursor::End);
        box->ensureCursorVisible();
    } else if (auto* line = qobject_cast<QLineEdit*>(Control(name))) {
        line->setText(line->text() + gui::FromGbk(text));
    }
}

void MainWindow::SetAddress(std::string_view address) {
    browser_->SetAddress(address);
}

std::string MainWindow::GetAddress() {
    return browser_->GetAddress();
}

std::optional<std::string> MainWindow::ReadInnerText() {
    browser::PageDocument document;
    if (!document.Bind(browser_)) {
        return std::nullopt;
    }
    return document.GetInnerText();
}

std::optional<std::string> MainWindow::ReadOuterHtml() {
    browser::PageDocument document;
    if (!document.Bind(browser_)) {
        return std::nullopt;
    }
    return document.GetOuterHtml();
}

void MainWindow::DisconnectVersionCheck() {
    versionChecker_->Disconnect();
}

void MainWindow::NavigateToTypedAddress(int keyCode) {
    if (keyCode == Qt::Key_Return || keyCode == Qt::Key_Enter) {
        browser_->SetAddress(gui::ToGbk(addressBox_->text()));
    }
}

void MainWindow::ClearAddressPrompt() {
    if (addressBox_->text() == kAddressPrompt) {
        addressBox_->setText(QString());
    }
}

void MainWindow::UpdateDeleteAddressButton() {
    const QString text = addressBox_->text();
    deleteButton_->setVisible(!text.isEmpty() && text != kAddressPrompt);
}

void MainWindow::ShowConnectingNotice() {
    services_.showMessage(QStringLiteral("请稍后，正在连接服务器..."), QStringLiteral("系统提示"),
                          false);
}

void MainWindow::OpenAnswerSearch() {
    if (state_.currentQuestion <= 0 || !IsEnabled(control::按钮上一题)) {
        services_.showMessage(QStringLiteral("这不是一道题，请在题目出现时点击此按钮。"),
                              kInfoCaption, false);
        return;
    }
    if (searchWindow_) {
        if (searchWindow_->isMinimized()) {
            searchWindow_->showNormal();
        }
        searchWindow_->raise();
        searchWindow_->activateWindow();
        return;
    }
    const auto index = static_cast<std::size_t>(state_.currentQuestion - 1);
    const std::string question =
        index < state_.QuestionList.size() ? state_.QuestionList[index] : std::string();
    searchWindow_ =
        new browser::AnswerSearchWindow(profile_, settings::kSearchEngineAddress, question);
    searchWindow_->show();
}

void MainWindow::ShowDisclaimer() {
    services_.showMessage(gui::FromGbk(help::DisclaimerText()), QStringLiteral("免责声明"), false);
}

void MainWindow::UpgradeBrowser() {
    browser::QtSettingsStore store(services_.settingsPath);
    const int result = browser::ApplyBrowserFeatureSettings(
        store, 0.0, QFileInfo(services_.executablePath).fileName().toStdString());
    services_.openExternalLink(gui::FromUtf8(
        browser::BrowserUpgradeSearchAddress(settings::kSearchEngineAddress, result)));
}

void MainWindow::LayoutControls() {
    QWidget* client = centralWidget();
    MainWindowGeometry g;
    g.透明标签考试地址 = RectOf(Control(control::透明标签考试地址));
    g.编辑框地址 = RectOf(addressBox_);
    g.图形按钮删除网站 = RectOf(deleteButton_);
    g.按钮打开连接 = RectOf(Control(control::按钮打开连接));
    g.编辑框答案 = RectOf(answerBox_);
    g.按钮上一题 = RectOf(Control(control::按钮上一题));
    g.按钮下一题 = RectOf(Control(control::按钮下一题));
    g.按钮初始化 = RectOf(Control(control::按钮初始化));
    g.按钮搜索答案 = RectOf(Control(control::按钮搜索答案));
    g.按钮查看教程 = RectOf(Control(control::按钮查看教程));
    g.透明标签连接状态 = RectOf(Control(control::透明标签连接状态));
    g.图片框提示 = RectOf(Control(control::图片框提示));
    g.图片框加载 = RectOf(loadingPicture_);
    g.超文本浏览框1 = RectOf(browser_);
    const MainWindowGeometry placed = LayoutMainWindow(
        g, {client->width(), client->height()}, {frameGeometry().width(), frameGeometry().height()},
        IsEnabled(control::按钮初始化), IsEnabled(control::按钮下一题));
    Apply(Control(control::透明标签考试地址), placed.透明标签考试地址);
    Apply(addressBox_, placed.编辑框地址);
    Apply(deleteButton_, placed.图形按钮删除网站);
    Apply(Control(control::按钮打开连接), placed.按钮打开连接);
    Apply(answerBox_, placed.编辑框答案);
    Apply(Control(control::按钮上一题), placed.按钮上一题);
    Apply(Control(control::按钮下一题), placed.按钮下一题);
    Apply(Control(control::按钮初始化), placed.按钮初始化);
    Apply(Control(control::按钮搜索答案), placed.按钮搜索答案);
    Apply(Control(control::按钮查看教程), placed.按钮查看教程);
    Apply(Control(control::透明标签连接状态), placed.透明标签连接状态);
    Apply(Control(control::图片框提示), placed.图片框提示);
    Apply(loadingPicture_, placed.图片框加载);
    Apply(browser_, placed.超文本浏览框1);
}

bool MainWindow::RoutesNavigationKeys(const QObject* control) const {
    return control != nullptr &&
           (control == addressBox_ || control == answerBox_ ||
            control == Control(control::按钮上一题) || control == Control(control::按钮下一题));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && RoutesNavigationKeys(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            flow_->HandleNavigationKey(key == Qt::Key_Up ? exam::ExamFlow::kKeyUp
                                                         : exam::ExamFlow::kKeyDown);
        }
        return false;  // the control handles the key as usual too
    }
    if (watched == addressBox_ && event->type() == QEvent::KeyRelease) {
        const auto* keyEvent = static_cast<QKeyEvent*>(event);
        if (!keyEvent->isAutoRepeat()) {
            NavigateToTypedAddress(keyEvent->key());
        }
    } else if (watched == addressBox_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ClearAddressPrompt();
    } else if (watched == loadingPicture_ && event->type() == QEvent::MouseButtonPress &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        ShowConnectingNotice();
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
    const QRect client = centralWidget() != nullptr ? centralWidget()->geometry() : rect();
    painter.drawPixmap(client, background_);
    QMainWindow::paintEvent(event);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // A key a routing control left unhandled comes here too: it was routed already.
    if ((event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) &&
        !RoutesNavigationKeys(QApplication::focusWidget())) {
        flow_->HandleNavigationKey(event->key() == Qt::Key_Up ? exam::ExamFlow::kKeyUp
                                                              : exam::ExamFlow::kKeyDown);
    }
    QMainWindow::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    answers_.DisconnectAnswerService();
    versionChecker_->Disconnect();
    event->accept();
    // The program ends with this window; the tutorial, owned by none, goes with it.
    if (tutorial_ != nullptr) {
        tutorial_->close();
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    LayoutControls();
}

}  // namespace quorvane::app
