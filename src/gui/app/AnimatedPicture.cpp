#include "app/AnimatedPicture.h"

#include <QByteArray>

namespace quorvane::app {

AnimatedPicture::AnimatedPicture(const QString& resource, QWidget* parent)
    : QLabel(parent), movie_(new QMovie(resource, QByteArray(), this)) {
    setMovie(movie_);
}

void AnimatedPicture::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    if (movie_->state() == QMovie::Paused) {
        movie_->setPaused(false);
    } else {
        movie_->start();
    }
}

void AnimatedPicture::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    if (movie_->state() == QMovie::Running) {
        movie_->setPaused(true);
    }
}

void AnimatedPicture::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    movie_->setScaledSize(size());
}

}  // namespace quorvane::app
