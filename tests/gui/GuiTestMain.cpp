// Widget tests run without a screen (offscreen platform) unless one is set,
// each process in a home of its own: the browser profile, caches and settings
// of one test never meet another's, nor the user's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // The browser engine's sandbox cannot run as root (CI, containers).
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    QTemporaryDir home(QDir::tempPath() + QStringLiteral("/quorvane-gui-test-XXXXXX"));
    if (!home.isValid()) {
        return 1;
    }
    for (const auto& [variable, folder] : {std::pair{"HOME", ""},
                                           {"XDG_CONFIG_HOME", "/.config"},
                                           {"XDG_DATA_HOME", "/.local/share"},
                                           {"XDG_CACHE_HOME", "/.cache"},
                                           {"XDG_RUNTIME_DIR", "/runtime"}}) {
        const QString path = home.path() + QString::fromLatin1(folder);
        QDir().mkpath(path);
        qputenv(variable, path.toLocal8Bit());
    }
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    int status = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    return status;
}
