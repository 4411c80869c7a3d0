/*
 * Draws a button by picking one of three pictures from its state at each paint; the mouse handlers
 * only ask for a repaint.
 */
#include "app/PictureButton.h"

#include <QPainter>

namespace quorvane::app {

PictureButton::PictureButton(QPixmap normal, QPixmap hot, QPixmap pressed, QWidget* parent)
    : QAbstractButton(parent),
      normal_(std::move(normal)),
      hot_(std::move(hot)),
      pressed_(std::move(pressed)) {
    setCursor(Qt::PointingHandCursor);
}

void PictureButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pressed is tested first, so a button held down under the mouse shows pressed_, not hot_.
    const QPixmap& picture = isDown() ? pressed_ : underMouse() ? hot_ : normal_;
    painter.drawPixmap(rect(), picture);
}

void PictureButton::enterEvent(QEnterEvent* event) {
    update();
    QAbstractButton::enterEvent(event);
}

void PictureButton::leaveEvent(QEvent* event) {
    update();
    QAbstractButton::leaveEvent(event);
}

}  // namespace quorvane::app
