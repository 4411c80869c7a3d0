#include <gtest/gtest.h>

#include "help/TutorialState.h"

namespace quorvane::help {
namespace {

constexpr std::optional<bool> kSame = std::nullopt;
constexpr std::optional<Narration> kPlaysOn = std::nullopt;

TEST(TutorialState, NextFollowsItsTable) {
    TutorialState tutorial;
    EXPECT_EQ(tutorial.Start(), (TutorialStep{0, kSame, kSame, Narration::A}));
    const TutorialStep expected[] = {
        {1, true, kSame, kPlaysOn},      {2, true, kSame, Narration::B},
        {3, kSame, kSame, Narration::C}, {4, kSame, kSame, Narration::D},
        {5, kSame, kSame, Narration::E}, {6, kSame, kSame, Narration::F},
        {7, kSame, false, kPlaysOn},     {7, kSame, false, kPlaysOn},
    };
    for (const TutorialStep& step : expected) {
        EXPECT_EQ(tutorial.Next(), step) << step.slide;
    }
}

TEST(TutorialState, PreviousFollowsItsTable) {
    TutorialState tutorial;
    tutorial.Start();
    for (int i = 0; i < 7; ++i) {
        tutorial.Next();
    }
    const TutorialStep expected[] = {
        {6, kSame, true, Narration::F},  {5, kSame, kSame, Narration::E},
        {4, kSame, kSame, Narration::D}, {3, kSame, kSame, Narration::C},
        {2, kSame, kSame, Narration::B}, {1, kSame, kSame, Narration::A},
        {0, false, true, kPlaysOn},      {0, false, true, kPlaysOn},
    };
    for (const TutorialStep& step : expected) {
        EXPECT_EQ(tutorial.Previous(), step) << step.slide;
    }
}

TEST(TutorialState, TheLeftArrowAtTheStartKeepsSlideZeroAndTheNarration) {
    TutorialState tutorial;
    tutorial.Start();
    EXPECT_EQ(tutorial.Previous(), (TutorialStep{0, false, true, kPlaysOn}));
    EXPECT_EQ(tutorial.slideIndex(), 0);
}

TEST(TutorialState, StartingAgainReturnsToSlideZero) {
    TutorialState tutorial;
    tutorial.Start();
    tutorial.Next();
    tutorial.Next();
    tutorial.Next();
    EXPECT_EQ(tutorial.slideIndex(), 3);
    EXPECT_EQ(tutorial.Start(), (TutorialStep{0, kSame, kSame, Narration::A}));
    EXPECT_EQ(tutorial.slideIndex(), 0);
}

}  // namespace
}  // namespace quorvane::help
