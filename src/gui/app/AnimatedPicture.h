#pragma once

#include <QLabel>
#include <QMovie>
#include <QString>

namespace quorvane::app {

// A label that plays an animation filling its whole area. The animation runs
// only while the label is shown and starts from its first frame each time;
// its frames are decoded at the label's size, once each, and kept while it is
// shown, so neither a paint nor a later loop decodes or scales a frame again,
// and a hidden one holds neither frames nor a timer. Window thread only; the
// movie is the label's, and hiding or resizing replaces it.
class AnimatedPicture : public QLabel {
  public:
    AnimatedPicture(const QString& resource, QWidget* parent);

    QMovie& Movie() const { return *movie_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void Reload();

    QString resource_;
    QMovie* movie_ = nullptr;
};

}  // namespace quorvane::app
