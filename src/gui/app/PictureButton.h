#pragma once

#include <QAbstractButton>
#include <QPixmap>

namespace quorvane::app {

// A button drawn from three pictures: normal, hot (under the mouse) and pressed.
class PictureButton : public QAbstractButton {
  public:
    PictureButton(QPixmap normal, QPixmap hot, QPixmap pressed, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    QPixmap normal_;
    QPixmap hot_;
    QPixmap pressed_;
};

}  // namespace quorvane::app
