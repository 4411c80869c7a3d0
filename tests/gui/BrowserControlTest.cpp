#include <gtest/gtest.h>

#include <QTest>
#include <QWebEngineProfile>
#include <vector>

#include "browser/BrowserControl.h"

namespace quorvane::browser {
namespace {

// The engine's reports are the view's own signals; emitted here directly, so
// the control's queueing and repeating run without a page.
class BrowserControlTest : public ::testing::Test {
  protected:
    BrowserControlTest() {
        QObject::connect(&control, &BrowserControl::PageProgress, [this](int percent) {
            delivered.push_back(percent);
            if (unreadReports > 0) {
                --unreadReports;
                control.RepeatFinishedProgressLater();
            }
        });
    }

    QWebEngineProfile profile;
    BrowserControl control{&profile, nullptr};
    std::vector<int> delivered;
    int unreadReports = 0;  // how many of the next reports the handler fails to read
};

TEST_F(BrowserControlTest, AnUnreadFinishedPageIsReportedAgainUntilRead) {
    unreadReports = 2;
    emit control.loadStarted();
    emit control.loadProgress(100);
    QTest::qWait(1000);  // repeats after 100 and 200 ms; the third report is read
    EXPECT_EQ(delivered, (std::vector<int>{100, 100, 100}));
}

TEST_F(BrowserControlTest, ANewerReportThatIsReadEndsTheRepeats) {
    unreadReports = 1;
    emit control.loadStarted();
    emit control.loadProgress(100);
    QTest::qWait(20);  // delivered and unread: a repeat is due in 100 ms
    emit control.loadFinished(true);
    QTest::qWait(600);
    // The repeat would have been taken for a new load of the page and reset
    // an exam that had started meanwhile.
    EXPECT_EQ(delivered, (std::vector<int>{100, 100}));
}

TEST_F(BrowserControlTest, ANewLoadEndsTheRepeats) {
    unreadReports = 1;
    emit control.loadStarted();
    emit control.loadProgress(100);
    QTest::qWait(20);
    emit control.loadStarted();
    QTest::qWait(600);
    EXPECT_EQ(delivered, (std::vector<int>{100}));
}

}  // namespace
}  // namespace quorvane::browser
