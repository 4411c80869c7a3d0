// The desktop program: the exam assistant's main window.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <iostream>
#include <memory>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "app/EngineSetup.h"
#include "app/MainWindow.h"
#include "app/Program.h"
#include "app/ProgramAddressesReader.h"
#include "browser/BrowserEngineLibrary.h"
#include "qt/GbkQt.h"

using namespace quorvane;

namespace {

// --help and --version print text and end; they must work without a display,
// where a QApplication cannot be made at all.
bool AsksOnlyForText(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--help" || argument == "-h" || argument == "--help-all" ||
            argument == "--version" || argument == "-v") {
            return true;
        }
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (AsksOnlyForText(argc, argv)) {
        const QCoreApplication text(argc, argv);
        return app::ReadProgramAddresses(QCoreApplication::arguments()).exitStatus.value_or(0);
    }
    app::SetUpEngine();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));

    app::ReadSettings read = app::ReadProgramAddresses(QApplication::arguments());
    if (read.exitStatus) {
        return *read.exitStatus;
    }
    const app::Desktop desktop = app::SystemDesktop();
    if (!read.problems.empty()) {
        // A bad setting must not keep the user from the exam, nor go unseen.
        QString text = QStringLiteral("以下设置有误，已改用之前的值：\n");
        for (const std::string& problem : read.problems) {
            std::cerr << "quorvane: " << problem << "\n";
            text += QStringLiteral("\n") + gui::FromUtf8(problem);
        }
        desktop.showMessage(text, app::MainWindow::kInfoCaption, false);
    }

    app::ProgramPlaces places;
#if defined(Q_OS_WIN)
    // Per user, where the user may write: not the system folder.
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
    QDir().mkpath(runtime);
#else
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
#endif
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    places.lockPath = runtime + QStringLiteral("/yyy123");
    places.settingsPath = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                          QStringLiteral("/registry.ini");
    places.executablePath = QCoreApplication::applicationFilePath();

    // The engine's library is installed beside the program.
    const std::unique_ptr<app::Program> program =
        app::Program::Start(std::move(places), std::move(read.settings), desktop,
                            browser::BrowserEngineLibrary(QCoreApplication::applicationDirPath()));
    if (!program) {
        return 0;  // another copy runs, and the user was told
    }
    // The engine reads its set-up when the window makes its browser, just
    // after the window is first painted.
    QObject::connect(&program->Window(), &app::MainWindow::BrowserStarted, [] {
        app::ForgetEngineSetup();
#if defined(__GLIBC__)
        // From here on, blocks of 128 KiB and more are mapped apart and given
        // back when freed. By default the C library raises that bound to the
        // largest block freed so far, and the large short-lived blocks (the
        // loading animation's frames, the page's texts) then stayed in the
        // heap once freed: 5 MB of the program's memory at rest. Not before:
        // mapping every such block of the start-up apart costs the window
        // 10-20 ms before it is seen.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
    });
    program->Window().show();
    return QApplication::exec();
}
