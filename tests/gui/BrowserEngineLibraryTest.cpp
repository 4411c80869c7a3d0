/*
 * Obtains the browser engine from a library in a given directory through a source, a callable that
 * returns either the engine or the reason it could not be had. One test calls the same source
 * twice and expects the same engine, the other expects a refusal with a telling reason.
 */
#include <gtest/gtest.h>

#include <QString>
#include <string>

#include "browser/BrowserEngineLibrary.h"
#include "support/ScratchDir.h"

namespace quorvane::browser {
namespace {

const QString kBuiltHere = QStringLiteral(QUORVANE_BROWSER_MODULE_DIR);

TEST(BrowserEngineLibrary, TheProgramsOwnLibraryGivesOneEngineOnEveryCall) {
    const BrowserEngineSource source = BrowserEngineLibrary(kBuiltHere);
    const Expected<BrowserEngine*> first = source();
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_NE(*first, nullptr);
    const Expected<BrowserEngine*> again = source();
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *first);
}

// Each failure names what is wrong, for the message in the browser's place.
TEST(BrowserEngineLibrary, AMissingOrForeignLibraryIsRefusedWithItsReason) {
    const test::ScratchDir empty;
    struct Case {
        const char* name;
        QString directory;
        std::string identity;
        std::string reasonHas;
    };
    // The second case uses the directory that works in the test above and changes the identity
    // alone, so nothing else can be the cause of its refusal.
    const Case cases[] = {
        {"no library there", QString::fromStdString(empty.Path().string()), BrowserEngineIdentity(),
         "quorvane-browser"},
        {"a library of another build", kBuiltHere, "0.0.1/1", "is of another build than 0.0.1/1"},
    };
    for (const Case& c : cases) {
        const Expected<BrowserEngine*> engine = BrowserEngineLibrary(c.directory, c.identity)();
        ASSERT_FALSE(engine.has_value()) << c.name;
        EXPECT_NE(engine.error().find(c.reasonHas), std::string::npos)
            << c.name << ": " << engine.error();
    }
}

}  // namespace
}  // namespace quorvane::browser
