#include "app/AnimatedPicture.h"

#include <QByteArray>

namespace quorvane::app {

AnimatedPicture::AnimatedPicture(const QString& resource, QWidget* parent)
    : QLabel(parent), resource_(resource) {
    Reload();
}

void AnimatedPicture::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    movie_->start();
}

void AnimatedPicture::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    Reload();  // stops, and lets the kept frames go
}

void AnimatedPicture::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    if (movie_->scaledSize() != size()) {
        Reload();  // the kept frames have the old size
        if (isVisible()) {
            movie_->start();
        }
    }
}

void AnimatedPicture::Reload() {
    // Each frame is decoded and scaled once, in the first loop; later loops
    // show the kept frames (a loop of 121 frames of 565 x 565 pixels
    // otherwise costs several percent of a core, again and again).
    QMovie* old = movie_;
    movie_ = new QMovie(resource_, QByteArray(), this);
    movie_->setCacheMode(QMovie::CacheAll);
    if (size().isValid() && !size().isEmpty()) {
        movie_->setScaledSize(size());
    }
    setMovie(movie_);
    delete old;
}

}  // namespace quorvane::app
