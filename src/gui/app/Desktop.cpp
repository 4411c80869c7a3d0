/*
 * Carries out the desktop requests on the real system: links go to QDesktopServices, messages to a
 * blocking QMessageBox.
 */
#include "app/Desktop.h"

#include <QDesktopServices>
#include <QMessageBox>
#include <QUrl>

namespace quorvane::app {

Desktop SystemDesktop() {
    Desktop desktop;
    desktop.openExternalLink = [](const QString& address) {
        QDesktopServices::openUrl(QUrl(address));
    };
    desktop.showMessage = [](const QString& text, const QString& caption, bool withCancel) {
        QMessageBox box(withCancel ? QMessageBox::NoIcon : QMessageBox::Information, caption, text,
                        withCancel ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.setWindowModality(Qt::ApplicationModal);
        // Closing the box counts as Cancel where there is one, so false; with OK alone it counts
        // as OK.
        return box.exec() == QMessageBox::Ok;
    };
    return desktop;
}

}  // namespace quorvane::app
