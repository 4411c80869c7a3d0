/*
 * Starts the program on scratch paths with recorded messages and sounds to check that one lock
 * file admits one running copy. The fixture fills places and desktop first, and the test passes
 * them to Program::Start three times: the first call yields a program, the second yields null
 * while the first still lives, and the third succeeds once the first is destroyed.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QString>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "app/Program.h"
#include "browser/WebBrowserEngine.h"
#include "support/RecordingSounds.h"
#include "support/ScratchDir.h"

namespace quorvane::app {
namespace {

// The composition root as main() uses it, with a lock file of this test's own.
class ProgramTest : public ::testing::Test {
  protected:
    ProgramTest() {
        places.lockPath = QString::fromStdString((scratch.Path() / "lock").string());
        places.settingsPath = QString::fromStdString((scratch.Path() / "registry.ini").string());
        desktop.openExternalLink = [](const QString&) {};
        // Caption and text are joined with a bar so that one string comparison covers both.
        desktop.showMessage = [this](const QString& text, const QString& caption, bool) {
            messages.push_back(caption + QStringLiteral("|") + text);
            return true;
        };
    }

    test::ScratchDir scratch;
    ProgramPlaces places;
    Desktop desktop;
    test::RecordingSounds sounds;
    std::vector<QString> messages;
};

TEST_F(ProgramTest, ASecondCopyTellsTheUserAndMakesNoWindow) {
    std::unique_ptr<Program> first =
        Program::Start(places, {}, desktop, browser::LinkedBrowserEngine(), &sounds);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->Window().isEnabled()) << "until the version check has run";
    // Take also empties the record, so the later check sees just what the second start added.
    EXPECT_EQ(sounds.Take(), std::vector<std::string>{"play startup"});

    EXPECT_EQ(Program::Start(places, {}, desktop, browser::LinkedBrowserEngine(), &sounds),
              nullptr);
    EXPECT_EQ(messages, std::vector<QString>{QStringLiteral("信息：|该程序已经在运行")});
    EXPECT_TRUE(sounds.Take().empty()) << "no window, so no start-up sound";

    first.reset();  // the normal way out releases the lock
    std::unique_ptr<Program> again =
        Program::Start(places, {}, desktop, browser::LinkedBrowserEngine(), &sounds);
    EXPECT_NE(again, nullptr);
}

}  // namespace
}  // namespace quorvane::app
