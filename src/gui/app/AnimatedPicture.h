#pragma once

#include <QLabel>
#include <QMovie>
#include <QString>

namespace quorvane::app {

// A label that plays an animation filling its whole area. The animation runs
// only while the label is shown, so a hidden one costs nothing, and its
// frames are decoded at the label's size, so a paint draws a frame as it is
// instead of scaling it again. Window thread only; the movie is the label's.
class AnimatedPicture : public QLabel {
  public:
    AnimatedPicture(const QString& resource, QWidget* parent);

    QMovie& Movie() const { return *movie_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    QMovie* movie_;
};

}  // namespace quorvane::app
