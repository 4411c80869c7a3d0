#pragma once

#include <cstdint>
#include <optional>

namespace quorvane::help {

// The narrations; A belongs to slides 0 and 1, slide 7 has none of its own.
enum class Narration { A, B, C, D, E, F };

// What one step of the tutorial does to its window.
struct TutorialStep {
    int slide = 0;                          // the picture to show
    std::optional<bool> leftArrowVisible;   // set when the step shows or hides 图片框2
    std::optional<bool> rightArrowVisible;  // set when the step shows or hides 图片框3
    std::optional<Narration> narration;     // stop every sound, then play this one

    friend bool operator==(const TutorialStep&, const TutorialStep&) = default;
};

// The tutorial's slide logic: eight slides, arrows that hide at the ends and
// a narration per slide that a step restarts or lets play on.
class TutorialState {
  public:
    static constexpr std::int32_t kLastSlide = 7;

    TutorialStep Start();
    TutorialStep Next();
    TutorialStep Previous();

    std::int32_t slideIndex() const { return slideIndex_; }

  private:
    std::int32_t slideIndex_ = 0;
};

}  // namespace quorvane::help
