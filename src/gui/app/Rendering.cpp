#include "app/Rendering.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QSGRendererInterface>

namespace quorvane::app {

void UseSoftwareRendering() {
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    // Added to what the user or the caller gave the engine, not in place of it.
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--disable-gpu")) {
        flags += flags.isEmpty() ? "--disable-gpu" : " --disable-gpu";
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
}

}  // namespace quorvane::app
