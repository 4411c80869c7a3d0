#pragma once

#include <QByteArray>
#include <QWidget>

#include "help/TutorialState.h"

class QLabel;

namespace quorvane::platform {
class SoundOutput;
}

namespace quorvane::help {

// The tutorial: eight slides stepped through with two arrow pictures, each
// with its narration. It has no owner and deletes itself when closed; the
// slide logic is TutorialState's, this window only applies its steps.
class TutorialWindow : public QWidget {
    Q_OBJECT

  public:
    static constexpr int kWidth = 936;
    static constexpr int kHeight = 589;

    // Shows slide 0 and starts narration A: the window's start.
    TutorialWindow(TutorialState& state, platform::SoundOutput& sounds);
    // Silences the narration: the window's end, however it comes.
    ~TutorialWindow() override;

    void ShowNextSlide();
    void ShowPreviousSlide();
    const TutorialState& State() const { return state_; }

    // The pictures and narrations, from the program's own data.
    static QByteArray SlidePicture(int slide);
    static QByteArray NarrationSound(Narration narration);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void StartTutorial();
    void StopTutorialSound();
    void Apply(const TutorialStep& step);

    TutorialState& state_;
    platform::SoundOutput& sounds_;
    QLabel* slidePicture_ = nullptr;
    QLabel* leftArrow_ = nullptr;
    QLabel* rightArrow_ = nullptr;
};

}  // namespace quorvane::help
