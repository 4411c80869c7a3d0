/*
 * Drives the tutorial window by simulated clicks and keys, first on its own and then through the
 * main window's button. The slide on show is found by comparing pixels with the known slide
 * pictures, and the sounds are read from a recorder that stands in for the player. TutorialState
 * lives outside the window, so it can be inspected after the window is gone. Because Take empties
 * the recorder, tests call it before an action to drop earlier sounds and again afterwards to see
 * what the action caused.
 */
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <map>

#include "help/TutorialWindow.h"
#include "qt/GbkQt.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingSounds.h"

namespace quorvane::help {
namespace {

using test::RecordingSounds;

// Widgets are looked up by object name. A name that matches no label gives null, and the callers
// here use the result without checking it.
QLabel* Picture(QWidget* window, const char* name) {
    return window->findChild<QLabel*>(QString::fromUtf8(name));
}

// The slide the big picture box shows, -1 for none of them.
int ShownSlide(QWidget* window) {
    // The slides are decoded on the first call and kept for later ones. Index and slide number
    // agree because the loop runs from 0 up to and including kLastSlide.
    static const std::vector<QImage> slides = [] {
        std::vector<QImage> images;
        for (int slide = 0; slide <= TutorialState::kLastSlide; ++slide) {
            images.push_back(QImage::fromData(TutorialWindow::SlidePicture(slide))
                                 .convertToFormat(QImage::Format_RGB32));
        }
        return images;
    }();
    // QImage equality also depends on the pixel format, so both sides are converted to RGB32
    // before they are compared.
    const QImage shown =
        Picture(window, "图片框1")->pixmap().toImage().convertToFormat(QImage::Format_RGB32);
    for (std::size_t slide = 0; slide < slides.size(); ++slide) {
        if (shown == slides[slide]) {
            return static_cast<int>(slide);
        }
    }
    return -1;
}

// Owns a tutorial window without a main window. The window is held by QPointer, which turns null
// when the window destroys itself, so the delete in the destructor is harmless even after a test
// has closed it. The state and the recorder are declared before the window because its constructor
// is given both.
class TutorialWindowTest : public ::testing::Test {
  protected:
    TutorialWindowTest() : window(new TutorialWindow(state, sounds)) { window->show(); }
    ~TutorialWindowTest() override { delete window; }

    void Click(const char* arrow) {
        QLabel* picture = Picture(window, arrow);
        // A failed ASSERT leaves Click but not the test that called it, so the checks after the
        // call still run.
        ASSERT_TRUE(picture->isVisible()) << arrow << " cannot be clicked while hidden";
        QTest::mouseClick(picture, Qt::LeftButton);
    }
    bool LeftArrowShown() const { return Picture(window, "图片框2")->isVisible(); }
    bool RightArrowShown() const { return Picture(window, "图片框3")->isVisible(); }

    TutorialState state;
    RecordingSounds sounds;
    QPointer<TutorialWindow> window;
};

TEST_F(TutorialWindowTest, OpensOnSlideZeroWithNarrationAAndBothArrows) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("使用教程"));
    EXPECT_EQ(window->size(), QSize(936, 589));
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "a fixed frame";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(window->isModal());

    auto* frame = window->findChild<QGroupBox*>(QStringLiteral("分组框1"));
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->geometry(), QRect(69, 28, 793, 496));
    QLabel* slide = Picture(window, "图片框1");
    EXPECT_EQ(slide->parentWidget(), frame);
    EXPECT_EQ(slide->geometry(), QRect(9, 16, 776, 472));
    EXPECT_TRUE(slide->hasScaledContents());
    EXPECT_EQ(Picture(window, "图片框2")->geometry(), QRect(8, 216, 50, 50));
    EXPECT_EQ(Picture(window, "图片框3")->geometry(), QRect(872, 216, 50, 50));
    EXPECT_EQ(Picture(window, "图片框2")->pixmap().size(), QSize(450, 450));
    EXPECT_EQ(Picture(window, "图片框3")->pixmap().size(), QSize(450, 450));

    EXPECT_EQ(ShownSlide(window), 0);
    EXPECT_EQ(state.slideIndex(), 0);
    EXPECT_TRUE(LeftArrowShown());
    EXPECT_TRUE(RightArrowShown());
    EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"stop", "play A"}));
}

TEST_F(TutorialWindowTest, TheLeftArrowOnSlideZeroOnlyHidesItself) {
    // Drops the "stop" and "play A" recorded on opening, so that the check below sees the click
    // alone.
    sounds.Take();
    Click("图片框2");
    EXPECT_EQ(ShownSlide(window), 0);
    EXPECT_FALSE(LeftArrowShown());
    EXPECT_TRUE(RightArrowShown());
    EXPECT_TRUE(sounds.Take().empty()) << "narration A plays on";
}

// Every step of a walk to the end and back: the picture, both arrows and
// what happens to the sound.
TEST_F(TutorialWindowTest, StepsChangePictureArrowsAndNarrationAsTabled) {
    // One click and what must hold after it; an empty sound list means that the narration is left
    // alone.
    struct Step {
        const char* arrow;
        int slide;
        bool left;
        bool right;
        std::vector<std::string> sound;
    };
    // Slides 0 and 1 share narration A, 2 to 5 have B to E, and 6 and 7 share F. The two ends
    // differ: stepping back from 7 to 6 starts F again, while stepping from 1 to 0 leaves A
    // playing. Slide 0 reached by stepping back has no left arrow, unlike slide 0 on opening, and
    // the last step shows that moving on to slide 1 brings the arrow back.
    const Step walk[] = {
        {"图片框3", 1, true, true, {}},  // A plays on
        {"图片框3", 2, true, true, {"stop", "play B"}},
        {"图片框2", 1, true, true, {"stop", "play A"}},  // A from its beginning
        {"图片框3", 2, true, true, {"stop", "play B"}},
        {"图片框3", 3, true, true, {"stop", "play C"}},
        {"图片框3", 4, true, true, {"stop", "play D"}},
        {"图片框3", 5, true, true, {"stop", "play E"}},
        {"图片框3", 6, true, true, {"stop", "play F"}},
        {"图片框3", 7, true, false, {}},  // F plays on
        {"图片框2", 6, true, true, {"stop", "play F"}},
        {"图片框3", 7, true, false, {}},
        {"图片框2", 6, true, true, {"stop", "play F"}},
        {"图片框2", 5, true, true, {"stop", "play E"}},
        {"图片框2", 4, true, true, {"stop", "play D"}},
        {"图片框2", 3, true, true, {"stop", "play C"}},
        {"图片框2", 2, true, true, {"stop", "play B"}},
        {"图片框2", 1, true, true, {"stop", "play A"}},
        {"图片框2", 0, false, true, {}},
        {"图片框3", 1, true, true, {}},
    };
    sounds.Take();
    int number = 0;
    for (const Step& step : walk) {
        // Counted from 1, so that a failure message names the row of the table.
        ++number;
        Click(step.arrow);
        EXPECT_EQ(ShownSlide(window), step.slide) << "step " << number;
        EXPECT_EQ(state.slideIndex(), step.slide) << "step " << number;
        EXPECT_EQ(LeftArrowShown(), step.left) << "step " << number;
        EXPECT_EQ(RightArrowShown(), step.right) << "step " << number;
        EXPECT_EQ(sounds.Take(), step.sound) << "step " << number;
    }
}

TEST_F(TutorialWindowTest, EscapeClosesSilencesAndAReopenedWindowStartsOver) {
    for (int i = 0; i < 3; ++i) {
        Click("图片框3");
    }
    sounds.Take();
    QTest::keyClick(window, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    // Closing only schedules the deletion, and no event loop runs here to carry it out. Without
    // this call the pointer below would not be null yet.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull()) << "closing destroys the window";
    EXPECT_EQ(sounds.Take(), std::vector<std::string>{"stop"});
    EXPECT_EQ(state.slideIndex(), 3) << "the slide is kept until the next start";

    // The new window gets the same state object, which still says 3, so the 0 below shows that
    // opening a window resets it. The fixture's destructor deletes this second window.
    window = new TutorialWindow(state, sounds);
    window->show();
    EXPECT_EQ(state.slideIndex(), 0);
    EXPECT_EQ(ShownSlide(window), 0);
    EXPECT_TRUE(LeftArrowShown());
    EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"stop", "play A"}));
}

// The tutorial as the main window opens it, through 查看教程.
class MainWindowTutorialTest : public ::testing::Test, public test::MainWindowFixture {
  protected:
    // The window and the sound recorder come from MainWindowFixture. The button is found by its
    // object name, after the main window has been built.
    MainWindowTutorialTest() {
        window->show();
        tutorialButton =
            window->findChild<QPushButton*>(gui::FromUtf8(exam::control::按钮查看教程));
    }

    QPushButton* tutorialButton = nullptr;
};

TEST_F(MainWindowTutorialTest, OpeningStopsTheStartUpSoundAndStartsNarrationA) {
    // The start-up sound must have been recorded before the click; taking it here also leaves the
    // recorder empty for the last check.
    ASSERT_EQ(sounds.Take(), std::vector<std::string>{"play startup"});
    QTest::mouseClick(tutorialButton, Qt::LeftButton);
    ASSERT_NE(window->Tutorial(), nullptr);
    EXPECT_TRUE(window->Tutorial()->isVisible());
    EXPECT_EQ(window->Tutorial()->parentWidget(), nullptr) << "no owner";
    EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"stop", "play A"}));
}

TEST_F(MainWindowTutorialTest, PressingAgainBringsTheSameWindowBackOnItsSlide) {
    QTest::mouseClick(tutorialButton, Qt::LeftButton);
    QPointer<TutorialWindow> tutorial = window->Tutorial();
    // Four steps from slide 0 reach slide 4, where narration D has started. The second press must
    // leave both as they are.
    for (int i = 0; i < 4; ++i) {
        tutorial->ShowNextSlide();
    }
    sounds.Take();

    QTest::mouseClick(tutorialButton, Qt::LeftButton);
    EXPECT_EQ(window->Tutorial(), tutorial.data()) << "not created anew";
    EXPECT_EQ(ShownSlide(tutorial), 4);
    EXPECT_TRUE(sounds.Take().empty()) << "narration D plays on";

    // A minimised window has to be restored as well as raised, still without a new window, another
    // slide or any sound.
    tutorial->showMinimized();
    ASSERT_TRUE(tutorial->isMinimized());
    QTest::mouseClick(tutorialButton, Qt::LeftButton);
    EXPECT_FALSE(tutorial->isMinimized()) << "restored";
    EXPECT_EQ(window->Tutorial(), tutorial.data());
    EXPECT_EQ(ShownSlide(tutorial), 4);
    EXPECT_TRUE(sounds.Take().empty());
}

// The tutorial has no parent widget, so Qt does not delete it along with the main window as a
// child. Its end has to come from the main window's closing, and the deferred deletion is again
// delivered by hand.
TEST_F(MainWindowTutorialTest, ClosingTheMainWindowClosesTheTutorialAndItsSound) {
    QTest::mouseClick(tutorialButton, Qt::LeftButton);
    QPointer<TutorialWindow> tutorial = window->Tutorial();
    tutorial->ShowNextSlide();
    tutorial->ShowNextSlide();
    sounds.Take();
    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(tutorial.isNull());
    // Just the first sound is fixed; whatever the main window's closing may add after it is left
    // open.
    EXPECT_EQ(sounds.Take().front(), "stop");
}

}  // namespace
}  // namespace quorvane::help
