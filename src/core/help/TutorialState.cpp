#include "help/TutorialState.h"

namespace quorvane::help {
namespace {

// The narration of slides 2 to 6; slides 0 and 1 share A, slide 7 has none.
std::optional<Narration> NarrationOf(int slide) {
    switch (slide) {
        case 0:
        case 1:
            return Narration::A;
        case 2:
            return Narration::B;
        case 3:
            return Narration::C;
        case 4:
            return Narration::D;
        case 5:
            return Narration::E;
        case 6:
            return Narration::F;
        default:
            return std::nullopt;
    }
}

}  // namespace

TutorialStep TutorialState::Start() {
    slideIndex_ = 0;
    return {0, std::nullopt, std::nullopt, Narration::A};
}

TutorialStep TutorialState::Next() {
    if (slideIndex_ < kLastSlide) {
        ++slideIndex_;
    }
    TutorialStep step{slideIndex_, std::nullopt, std::nullopt, std::nullopt};
    if (slideIndex_ == 1 || slideIndex_ == 2) {
        step.leftArrowVisible = true;
    }
    if (slideIndex_ == kLastSlide) {
        step.rightArrowVisible = false;
    }
    // Narration A plays on from slide 0 to 1, and F from 6 to 7.
    if (slideIndex_ >= 2 && slideIndex_ <= 6) {
        step.narration = NarrationOf(slideIndex_);
    }
    return step;
}

TutorialStep TutorialState::Previous() {
    if (slideIndex_ >= 1 && slideIndex_ <= kLastSlide) {
        --slideIndex_;
    }
    TutorialStep step{slideIndex_, std::nullopt, std::nullopt, std::nullopt};
    if (slideIndex_ == 0) {
        step.leftArrowVisible = false;
        step.rightArrowVisible = true;
        return step;  // whatever plays, plays on
    }
    if (slideIndex_ == 6) {
        step.rightArrowVisible = true;
    }
    step.narration = NarrationOf(slideIndex_);  // from slide 2 back to 1, A starts again
    return step;
}

}  // namespace quorvane::help
