#include "app/EngineSetup.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quorvane::app {
namespace {

void AddEngineFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains(flag)) {
        flags += flags.isEmpty() ? flag : " " + flag;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

}  // namespace

void SetUpEngine() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION")) {
        qputenv("QT_XCB_GL_INTEGRATION", "none");
    }
    AddEngineFlag("--disable-gpu");
    AddEngineFlag("--no-unsandboxed-zygote");
}

}  // namespace quorvane::app
