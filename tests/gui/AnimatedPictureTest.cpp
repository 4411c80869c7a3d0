#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>

#include "app/AnimatedPicture.h"

namespace quorvane::app {
namespace {

// An animation runs only while it can be seen, and its frames come at the
// label's size, so nothing is scaled when the label paints; frames kept at
// one size never show after a resize.
TEST(AnimatedPicture, PlaysOnlyWhileShownAndDecodesAtItsOwnSize) {
    QWidget window;
    auto* hidden = new AnimatedPicture(QStringLiteral(":/assets/hint.gif"), &window);
    hidden->hide();
    auto* picture = new AnimatedPicture(QStringLiteral(":/assets/loading.gif"), &window);
    picture->setGeometry(10, 10, 120, 45);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(hidden->Movie().state(), QMovie::NotRunning) << "never shown, never started";
    EXPECT_EQ(picture->Movie().state(), QMovie::Running);
    EXPECT_EQ(picture->Movie().scaledSize(), QSize(120, 45));
    EXPECT_EQ(picture->Movie().currentPixmap().size(), QSize(120, 45));

    picture->hide();
    EXPECT_EQ(picture->Movie().state(), QMovie::NotRunning);
    const int frame = picture->Movie().currentFrameNumber();
    QTest::qWait(300);
    EXPECT_EQ(picture->Movie().currentFrameNumber(), frame) << "no frames while hidden";

    picture->show();
    EXPECT_EQ(picture->Movie().state(), QMovie::Running);
    // A whole loop, so that every frame is kept at the first size.
    QTest::qWait(picture->Movie().frameCount() * 40 + 200);
    picture->resize(60, 30);
    EXPECT_EQ(picture->Movie().scaledSize(), QSize(60, 30));
    EXPECT_EQ(picture->Movie().state(), QMovie::Running);
    // Frames kept from the first size must not come back after the resize.
    QTest::qWait(300);
    EXPECT_EQ(picture->Movie().currentPixmap().size(), QSize(60, 30));
}

}  // namespace
}  // namespace quorvane::app
