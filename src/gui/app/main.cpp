// The desktop program: the exam assistant's main window.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <memory>

#include "app/MainWindow.h"
#include "app/Program.h"

using namespace quorvane;

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));

    app::ProgramPlaces places;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    places.lockPath = runtime + QStringLiteral("/yyy123");
    places.settingsPath = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                          QStringLiteral("/registry.ini");
    places.executablePath = QCoreApplication::applicationFilePath();

    const std::unique_ptr<app::Program> program =
        app::Program::Start(std::move(places), app::SystemDesktop());
    if (!program) {
        return 0;  // another copy runs, and the user was told
    }
    program->Window().show();
    return QApplication::exec();
}
