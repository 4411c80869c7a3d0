/*
 * Assembles the program and ties its parts together through callbacks. Start() takes the lock,
 * runs the constructor and only then starts the version check. The constructor makes the services
 * first, then the flow, then the window that uses it, and last binds the flow to the browser.
 * Answer replies reach the flow through a lambda, and the version checker acts on the window and
 * the desktop through the callbacks of VersionCheckWindow().
 */
#include "app/Program.h"

#include <QFileInfo>

#include "app/ExamFlowBinding.h"
#include "app/MainWindow.h"
#include "browser/PlatformFeatureStore.h"
#include "exam/ResultPage.h"
#include "platform/MachineNumber.h"
#include "platform/SoundPlayer.h"
#include "qt/GbkQt.h"
#include "update/VersionCheck.h"

namespace quorvane::app {
std::unique_ptr<Program> Program::Start(ProgramPlaces places, ProgramAddresses settings,
                                        Desktop desktop, browser::BrowserEngineSource browserEngine,
                                        platform::SoundOutput* sounds) {
    std::optional<platform::SingleInstanceLock> lock;
    if (!places.lockPath.isEmpty()) {
        platform::SingleInstanceLock::Result result =
            platform::SingleInstanceLock::Acquire(places.lockPath.toStdString());
        if (std::holds_alternative<platform::SingleInstanceLock::AnotherCopyRuns>(result)) {
            desktop.showMessage(QStringLiteral("该程序已经在运行"), MainWindow::kInfoCaption,
                                false);
            return nullptr;
        }
        // A lock that cannot be taken at all (no place for its file) does not
        // keep the user from the exam.
        if (auto* held = std::get_if<platform::SingleInstanceLock>(&result)) {
            // Moved out of the local result so that the program holds the lock for its whole life;
            // left there, it would end with this block.
            lock.emplace(std::move(*held));
        }
    }
    // The constructor is private, so std::make_unique could not call it.
    std::unique_ptr<Program> program(new Program(std::move(places), std::move(settings),
                                                 std::move(desktop), std::move(lock),
                                                 std::move(browserEngine), sounds));
    program->versionChecker_.Start();
    return program;
}

// Members are initialised in the order the class declares them, and the later ones read places_
// and settings_, as the parameters have been moved from by then. ownSounds_ must stay declared
// before sounds_: with `sounds` null, sounds_ refers to the player that ownSounds_ has just made;
// otherwise ownSounds_ stays null and the caller's output is used.
Program::Program(ProgramPlaces places, ProgramAddresses settings, Desktop desktop,
                 std::optional<platform::SingleInstanceLock> lock,
                 browser::BrowserEngineSource browserEngine, platform::SoundOutput* sounds)
    : places_(std::move(places)),
      settings_(std::move(settings)),
      desktop_(std::move(desktop)),
      lock_(std::move(lock)),
      ownSounds_(sounds == nullptr ? std::make_unique<platform::SoundPlayer>() : nullptr),
      sounds_(sounds == nullptr ? *ownSounds_ : *sounds),
      settingsStore_(browser::PlatformFeatureStore(places_.settingsPath)),
      answers_({settings_.answerService.address,
                std::string(quorvane::build::kCipherKey),
                settings_.answerService.port,
                {}},
               dispatcher_,
               [this](const std::string& replyText) {
                   // flow_ is made only in the constructor body, after answers_; a reply that
                   // finds no flow is dropped.
                   if (flow_) {
                       flow_->ApplyAnswerReply(replyText);
                   }
               }),
      versionChecker_(gui::FromUtf8(settings_.versionService.address),
                      static_cast<quint16>(settings_.versionService.port), VersionCheckWindow()) {
    // The window needs a reference to the flow, so the flow is made first, although flow_ is
    // declared after window_ in order to be destroyed before it. Doing this in the body allows
    // both orders.
    flow_ = std::make_unique<exam::ExamFlow>(state_, view_, page_, answers_, versionChecker_,
                                             exam::ResultPageAddress(settings_.examHost),
                                             platform::ReadMachineNumber());
    MainWindowParts parts{
        .state = state_,
        .view = view_,
        .flow = *flow_,
        .answers = answers_,
        .versionCheck = versionChecker_,
        .sounds = sounds_,
        .settingsStore = *settingsStore_,
        .desktop = desktop_,
        .executableName = QFileInfo(places_.executablePath).fileName().toStdString(),
        .settings = settings_,
        .browserEngine = std::move(browserEngine)};
    window_ = std::make_unique<MainWindow>(std::move(parts));
    BindExamFlowToBrowser(*window_, page_, *flow_);
}

// Defined here, where MainWindow is a complete type; the header only declares it, and deleting
// through window_ needs the full class.
Program::~Program() = default;

// What the start-up check does to the window; the window exists whenever the
// check's timer runs, which Start() begins only after it was made.
update::VersionChecker::Window Program::VersionCheckWindow() {
    // Called while versionChecker_ is being initialised, before view_ and window_ are constructed.
    // The callbacks therefore only capture `this` and must not be run from here.
    update::VersionChecker::Window window;
    window.setLoadingVisible = [this](bool visible) {
        view_.SetVisible(exam::control::图片框加载, visible);
    };
    window.enable = [this] { window_->setEnabled(true); };
    window.showMaintenanceNotice = [this] {
        desktop_.showMessage(
            QStringLiteral(
                "服务器正在维护，请稍后再试，如果长时间错误，请检查网络或请联系管理员。"),
            MainWindow::kInfoCaption, false);
    };
    window.askToUpdate = [this](const QString& message) {
        return desktop_.showMessage(message, QStringLiteral("版本更新"), true);
    };
    window.openAboutPage = [this] {
        desktop_.openExternalLink(gui::FromUtf8(settings_.makerSite) + QStringLiteral("/about/"));
    };
    window.localVersion = [this] {
        // The checked file is the one called kCaption in the executable's folder, whatever the
        // executable itself is called: for /opt/q/prog the path is /opt/q/ followed by kCaption.
        const QString path = QFileInfo(places_.executablePath).absolutePath() + QLatin1Char('/') +
                             MainWindow::kCaption;
        return update::ReadExecutableVersion(path.toStdString());
    };
    return window;
}

}  // namespace quorvane::app
