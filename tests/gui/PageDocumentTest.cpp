#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QWebEngineProfile>
#include <fstream>
#include <memory>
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
    bool answeredInside = false;
    QObject::connect(&control, &QWebEngineView::loadStarted, [&] {
        EXPECT_TRUE(control.DocumentPending());
        page_document::ReadInnerText(
            control, [&](Expected<std::string> text) { readAtStart = std::move(text); });
        answeredInside = readAtStart.has_value();
    });
    control.setUrl(page("two.htm"));
    ASSERT_TRUE(finished.wait(20000));
    EXPECT_FALSE(answeredInside) << "the failure comes from the event queue";
    ASSERT_TRUE(readAtStart.has_value());
    ASSERT_FALSE(readAtStart->has_value());
    EXPECT_EQ(readAtStart->error(), "the page is between documents");

    std::optional<Expected<std::string>> text;
    page_document::ReadInnerText(control,
                                 [&](Expected<std::string> read) { text = std::move(read); });
    EXPECT_FALSE(text.has_value()) << "a read never answers inside the call";
    ASSERT_TRUE(QTest::qWaitFor([&] { return text.has_value(); }, 5000));
    ASSERT_TRUE(*text) << text->error();
    EXPECT_EQ(**text, "two");
}

// A read whose document is replaced before it answers ends at once as a
// failure, and one whose browser goes never answers.
TEST(PageDocumentTest, AReadOutlivingItsPageFailsAndOneOutlivingItsBrowserIsDropped) {
    const test::ScratchDir pages;
    std::ofstream(pages / "one.htm") << "<p>one</p>";
    const auto page = [&](const char* name) {
        return QUrl::fromLocalFile(QString::fromStdString((pages / name).string()));
    };
    QObject owner;
    auto control = std::make_unique<BrowserControl>(ProgramProfile(&owner), nullptr);
    QSignalSpy finished(control.get(), &QWebEngineView::loadFinished);
    control->setUrl(page("one.htm"));
    ASSERT_TRUE(finished.wait(20000));

    std::optional<Expected<std::string>> replaced;
    page_document::ReadInnerText(*control,
                                 [&](Expected<std::string> read) { replaced = std::move(read); });
    emit control->DocumentCreated();  // as the next document would, before the page answers
    ASSERT_TRUE(QTest::qWaitFor([&] { return replaced.has_value(); }, 5000));
    ASSERT_FALSE(replaced->has_value());
    EXPECT_EQ(replaced->error(), "the page began a new document before it answered");

    bool answered = false;
    page_document::ReadOuterHtml(*control, [&](Expected<std::string>) { answered = true; });
    control.reset();
    QTest::qWait(1500);  // past the read's time limit
    EXPECT_FALSE(answered);
}

}  // namespace
}  // namespace quorvane::browser
