#pragma once

#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>

#include "app/Desktop.h"
#include "app/ProgramAddresses.h"
#include "app/WidgetExamView.h"
#include "browser/BrowserEngine.h"
#include "exam/AnswerChannel.h"
#include "exam/ExamState.h"
#include "help/TutorialWindow.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace quorvane::exam {
class ExamFlow;
}
namespace quorvane::platform {
class SoundOutput;
}
namespace quorvane::browser {
class FeatureStore;
class StoppedPageNotice;
}  // namespace quorvane::browser

namespace quorvane::app {

// What the window works with. The program's composition root (Program) makes
// each of them, a test its stand-ins; the references must outlive the window.
struct MainWindowParts {
    exam::ExamState& state;
    // The window registers its controls here by their design names.
    WidgetExamView& view;
    // Where the window's presses and keys go.
    exam::ExamFlow& flow;
    exam::AnswerChannel& answers;
    exam::VersionCheckChannel& versionCheck;
    platform::SoundOutput& sounds;
    browser::FeatureStore& settingsStore;
    Desktop desktop;
    std::string executableName;  // the browser feature settings are kept under it
    ProgramAddresses settings;   // the links the menus and searches open
    // Asked when the first browser is made, not before: loading the engine
    // took a quarter of the program's start-up.
    browser::BrowserEngineSource browserEngine;
};

// The one window through which the user works an exam: it creates its
// controls (named by their design names) in the view the exam flow drives,
// and routes the user's events to the flow and to the other windows. Window
// thread only.
//
// The browser engine is loaded with the first browser and starts with its
// profile, holding the window thread for 180-200 ms doing so: 55 ms to load
// its library, the rest to start it (bench/desktop_bench.sh). The window therefore makes its
// browser just after its first frame is painted, or earlier where something needs it first; until
// then the browser's place is an empty area. Whoever drives the exam binds to the browser when it
// starts. An engine that cannot be loaded is said in the browser's place; the rest of the window
// works on.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    static inline const QString kCaption = QStringLiteral("Quorvane2017正式版");
    static inline const QString kInfoCaption = QStringLiteral("信息：");

    // Starts disabled (the version check enables it), plays the start-up sound
    // and, five seconds on, the second one.
    explicit MainWindow(MainWindowParts parts);
    // Closes both connections again, then the tutorial and the search window.
    ~MainWindow() override;

    WidgetExamView& View() { return parts_.view; }
    // Makes the browser first if it is not made yet; null when the engine
    // could not be loaded.
    browser::ExamBrowserView* Browser();
    // The tutorial window while it is open, else null.
    help::TutorialWindow* Tutorial() const { return tutorial_; }

  signals:
    // The browser is made: the engine has started and read its settings.
    // Emitted once, from inside whatever made it.
    void BrowserStarted();
    // The browser's reports (browser::ExamBrowserEvents), in the engine's order.
    void PageProgress(int percent);
    void DocumentReady();

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    // Makes the controls of MainWindowControls() in the view, then ConnectControls().
    void CreateControls();
    void ConnectControls();
    // The control named `name`, which is a T.
    template <typename T>
    T& Control(exam::control::Name name) const {
        return *qobject_cast<T*>(&parts_.view.Widget(name));
    }
    // Makes the browser in its area, once; later calls do nothing. When the
    // engine cannot be loaded, says so in the browser's place instead, and
    // tries again on the next call.
    void StartBrowser();
    // In the browser's place: the page's renderer ended, and why (see
    // browser::ExamBrowserEvents), with a button that opens it again.
    void ShowStoppedPage(const QString& cause);
    void ShowEngineProblem(const std::string& reason);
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
    // The controls whose key presses step through the questions (besides the window's own).
    bool RoutesNavigationKeys(const QObject* control) const;

    MainWindowParts parts_;
    QPixmap background_;
    QWidget* browserArea_ = nullptr;  // the browser's design name and place
    bool browserStartPosted_ = false;
    browser::BrowserEngine* engine_ = nullptr;
    browser::ExamBrowserView* browser_ = nullptr;          // owned by its widget, in browserArea_
    QLabel* engineProblem_ = nullptr;                      // made when the engine cannot be loaded
    browser::StoppedPageNotice* stoppedNotice_ = nullptr;  // made when first needed
    QLineEdit* addressBox_ = nullptr;
    QPlainTextEdit* answerBox_ = nullptr;
    QAbstractButton* deleteButton_ = nullptr;
    QLabel* loadingPicture_ = nullptr;
    QTimer secondSoundTimer_;
    help::TutorialState tutorialState_;  // the slide shown, kept while the program runs
    QPointer<help::TutorialWindow> tutorial_;
    QPointer<QWidget> searchWindow_;
};

}  // namespace quorvane::app
