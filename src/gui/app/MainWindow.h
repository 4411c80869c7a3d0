#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "exam/AnswerChannel.h"
#include "exam/ExamBrowser.h"
#include "exam/ExamFlow.h"
#include "exam/ExamView.h"
#include "help/TutorialWindow.h"
#include "platform/SingleInstanceLock.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QWebEngineProfile;

namespace quorvane::platform {
class SoundOutput;
}
namespace quorvane::update {
class VersionChecker;
}
namespace quorvane::browser {
class BrowserControl;
}

namespace quorvane::app {

class PictureButton;

// What the window hands to the world outside it; tests stand in for each.
struct MainWindowServices {
    // Opens an address in the desktop's default handler.
    std::function<void(const QString& address)> openExternalLink;
    // Shows a message box; true when the user chose OK (boxes with OK only give true).
    std::function<bool(const QString& text, const QString& caption, bool withCancel)> showMessage;
    // The single-instance lock file; empty: no lock is taken.
    QString lockPath;
    QString settingsPath;  // the store that stands for the registry
    QString executablePath;
    // Host (and port) of the exam site, which completes the result-page
    // address; empty: the build's setting.
    std::string examHost;
    // Where sounds go; null: the default audio output.
    platform::SoundOutput* sounds = nullptr;
};

// The one window through which the user works an exam. Controls carry their
// design names as object names. The exam flow drives them through ExamView;
// the page is read through ExamBrowser.
class MainWindow : public QMainWindow,
                   public exam::ExamView,
                   public exam::ExamBrowser,
                   public exam::VersionCheckChannel {
    Q_OBJECT

  public:
    MainWindow(exam::ExamState& state, exam::AnswerChannel& answers, MainWindowServices services);
    ~MainWindow() override;

    // The rest of a reply, on the window thread.
    void ApplyAnswerReply(const std::string& replyText);

    browser::BrowserControl& Browser() { return *browser_; }
    update::VersionChecker& VersionCheck() { return *versionChecker_; }
    // The tutorial window while it is open, else null.
    help::TutorialWindow* Tutorial() const { return tutorial_; }

    // ExamView
    bool IsEnabled(exam::control::Name control) const override;
    void SetEnabled(exam::control::Name control, bool enabled) override;
    bool IsVisible(exam::control::Name control) const override;
    void SetVisible(exam::control::Name control, bool visible) override;
    int LeftEdge(exam::control::Name control) const override;
    void SetLeftEdge(exam::control::Name control, int left) override;
    std::string Text(exam::control::Name control) const override;
    void SetText(exam::control::Name control, std::string_view text) override;
    void AppendText(exam::control::Name control, std::string_view text) override;

    // ExamBrowser
    void SetAddress(std::string_view address) override;
    std::string GetAddress() override;
    std::optional<std::string> ReadInnerText() override;
    std::optional<std::string> ReadOuterHtml() override;

    // VersionCheckChannel
    void DisconnectVersionCheck() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void CreateControls();
    void CreateMenus();
    void OnCreated();
    void LayoutControls();
    void NavigateToTypedAddress(int keyCode);
    void ClearAddressPrompt();
    void UpdateDeleteAddressButton();
    void ShowConnectingNotice();
    void OpenAnswerSearch();
    void ShowDisclaimer();
    void UpgradeBrowser();
    void OnSecondSoundTimer();
    void OpenTutorial();
    QWidget* Control(exam::control::Name name) const;
    // The controls whose key presses step through the questions (besides the window's own).
    bool RoutesNavigationKeys(const QObject* control) const;

    exam::ExamState& state_;
    exam::AnswerChannel& answers_;
    MainWindowServices services_;
    QPixmap background_;
    QWebEngineProfile* profile_;
    browser::BrowserControl* browser_ = nullptr;
    QLineEdit* addressBox_ = nullptr;
    QPlainTextEdit* answerBox_ = nullptr;
    PictureButton* deleteButton_ = nullptr;
    QLabel* loadingPicture_ = nullptr;
    QTimer secondSoundTimer_;
    platform::SoundOutput* sounds_;
    help::TutorialState tutorialState_;  // the slide shown, kept while the program runs
    QPointer<help::TutorialWindow> tutorial_;
    update::VersionChecker* versionChecker_;
    std::unique_ptr<exam::ExamFlow> flow_;
    QPointer<QWidget> searchWindow_;
    std::optional<platform::SingleInstanceLock> lock_;
};

}  // namespace quorvane::app
