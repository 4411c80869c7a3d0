// The desktop program: the exam assistant's main window.
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QMessageBox>
#include <QStandardPaths>
#include <QUrl>
#include <memory>

#include "BuildSettings.h"
#include "answer/AnswerExchange.h"
#include "app/MainWindow.h"
#include "app/QtDispatcher.h"
#include "exam/ExamState.h"

using namespace quorvane;

namespace {

// Boxes are application-modal and show network and page text as plain text.
bool ShowMessage(const QString& text, const QString& caption, bool withCancel) {
    QMessageBox box(withCancel ? QMessageBox::NoIcon : QMessageBox::Information, caption, text,
                    withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    return box.exec() == QMessageBox::Ok;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("quorvane"));

    // The exam state and the answer client come first and go last.
    exam::ExamState state;
    app::QtDispatcher dispatcher;
    std::unique_ptr<app::MainWindow> window;
    answer::AnswerExchange answerClient(
        {std::string(settings::kAnswerServiceAddress), std::string(settings::kCipherKey)},
        dispatcher, [&window](const std::string& replyText) {
            if (window) {
                window->ApplyAnswerReply(replyText);
            }
        });

    app::MainWindowServices services;
    services.openExternalLink = [](const QString& address) {
        QDesktopServices::openUrl(QUrl(address));
    };
    services.showMessage = ShowMessage;
    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) {
        runtime = QDir::tempPath();
    }
    services.lockPath = runtime + QStringLiteral("/yyy123");
    services.settingsPath = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
                            QStringLiteral("/registry.ini");
    services.executablePath = QCoreApplication::applicationFilePath();

    window = std::make_unique<app::MainWindow>(state, answerClient, std::move(services));
    window->show();
    const int status = QApplication::exec();
    window.reset();
    return status;
}
