#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "answer/AnswerExchange.h"
#include "app/Desktop.h"
#include "app/ProgramAddresses.h"
#include "app/QtDispatcher.h"
#include "app/WidgetExamView.h"
#include "browser/BrowserEngine.h"
#include "browser/BrowserFeatures.h"
#include "browser/ExamPage.h"
#include "exam/ExamFlow.h"
#include "exam/ExamState.h"
#include "platform/SingleInstanceLock.h"
#include "update/VersionChecker.h"

namespace quorvane::platform {
class SoundOutput;
}

namespace quorvane::app {

class MainWindow;

// Where the program keeps its files and whom it talks to. main() takes the
// desktop's standard places; tests and tools give their own.
struct ProgramPlaces {
    QString lockPath;      // the single-instance lock; empty: none is taken
    QString settingsPath;  // the store that stands for the registry (not on Windows: the registry)
    QString executablePath;  // its folder holds the file whose version is checked
};

// The composition root: the single-instance check, the machine number, the
// answer exchange, the version checker, the sound output, the settings store
// and the exam flow are made here, before the window, and handed to it. The
// flow drives the window's controls through the view, and the browser through
// the page, bound to the browser when the window starts it; a reply goes from
// the answer exchange to the flow.
//
// Window thread only; there is one per process. Destruction runs in reverse:
// the flow goes first (a page read completing later finds it gone), then the
// window (it closes both connections), the lock last.
class Program {
  public:
    // Makes everything and the main window, not yet shown, and starts the
    // version check. When another copy already runs, tells the user so and
    // gives null: the caller ends through its normal return. `settings` says
    // whom to talk to (ReadProgramAddresses gives the user's). `browserEngine`
    // is asked when the window makes its first browser. `sounds` null: the
    // default audio output; otherwise it must outlive the program.
    static std::unique_ptr<Program> Start(ProgramPlaces places, ProgramAddresses settings,
                                          Desktop desktop,
                                          browser::BrowserEngineSource browserEngine,
                                          platform::SoundOutput* sounds = nullptr);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    MainWindow& Window() { return *window_; }
    exam::ExamState& State() { return state_; }

  private:
    Program(ProgramPlaces places, ProgramAddresses settings, Desktop desktop,
            std::optional<platform::SingleInstanceLock> lock,
            browser::BrowserEngineSource browserEngine, platform::SoundOutput* sounds);
    update::VersionChecker::Window VersionCheckWindow();

    const ProgramPlaces places_;
    const ProgramAddresses settings_;
    const Desktop desktop_;
    std::optional<platform::SingleInstanceLock> lock_;
    exam::ExamState state_;
    QtDispatcher dispatcher_;
    std::unique_ptr<platform::SoundOutput> ownSounds_;
    platform::SoundOutput& sounds_;
    std::unique_ptr<browser::FeatureStore> settingsStore_;
    answer::AnswerExchange answers_;
    update::VersionChecker versionChecker_;
    WidgetExamView view_;
    browser::ExamPage page_;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<exam::ExamFlow> flow_;
};

}  // namespace quorvane::app
