#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>
#include <QWebEngineProfile>
#include <fstream>
#include <optional>

#include "browser/BrowserControl.h"
#include "browser/PageDocument.h"
#include "support/ScratchDir.h"

namespace quorvane::browser {
namespace {

// With the real engine: a read issued as a load starts used to wait out its
// whole time limit, holding the navigation up with it (the engine commits a
// document only from the top of the event loop), and then failed anyway.
TEST(PageDocumentTest, BetweenALoadsStartAndItsDocumentAReadFailsAtOnce) {
    const test::ScratchDir pages;
    std::ofstream(pages / "one.htm") << "<p>one</p>";
    std::ofstream(pages / "two.htm") << "<p>two</p>";
    const auto page = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString((pages / name).string()));
    };
    QObject owner;
    BrowserControl control(ProgramProfile(&owner), nullptr);
    QSignalSpy created(&control, &BrowserControl::DocumentCreated);
    QSignalSpy finished(&control, &QWebEngineView::loadFinished);

    control.setUrl(page("one.htm"));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_GE(created.count(), 1);
    EXPECT_FALSE(control.DocumentPending());

    // Connected after the control's own handler: the load has begun.
    std::optional<Expected<std::string>> readAtStart;
    QObject::connect(&control, &QWebEngineView::loadStarted, [&] {
        EXPECT_TRUE(control.DocumentPending());
        PageDocument document;
        if (document.Bind(&control)) {
            readAtStart = document.GetInnerText();
        }
    });
    control.setUrl(page("two.htm"));
    ASSERT_TRUE(finished.wait(20000));
    ASSERT_TRUE(readAtStart.has_value());
    ASSERT_FALSE(readAtStart->has_value());
    EXPECT_EQ(readAtStart->error(), "the page is between documents");

    PageDocument document;
    ASSERT_TRUE(document.Bind(&control));
    const Expected<std::string> text = document.GetInnerText();
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, "two");
}

}  // namespace
}  // namespace quorvane::browser
