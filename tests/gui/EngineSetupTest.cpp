/*
 * Sets up the engine's environment and takes the setup back, over several starting environments,
 * comparing two variables at both points. Values are handled as optionals throughout, so that a
 * variable that is not set stays distinct from an empty one.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>

#include "app/EngineSetup.h"

namespace quorvane::app {
namespace {

constexpr char kFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";
constexpr char kGl[] = "QT_XCB_GL_INTEGRATION";

// qgetenv returns an empty array for an unset variable as well as for an empty one, so whether it
// is set has to be asked first.
std::optional<QByteArray> Get(const char* name) {
    return qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;
}

void Set(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

// The user's own engine flags and OpenGL choice are kept while the program
// runs, and afterwards the environment is what the user gave, to the byte.
TEST(EngineSetup, AddsToTheUsersSettingsAndTakesBackOnlyItsOwn) {
    struct Case {
        const char* name;
        std::optional<QByteArray> userFlags;
        std::optional<QByteArray> userGl;
        QByteArray flagsWhileRunning;
        QByteArray glWhileRunning;
    };
    // Flags are appended after the user's own, and one already given is not repeated:
    // --disable-gpu gains just --no-unsandboxed-zygote. The OpenGL choice becomes none where the
    // user made none, while glx stays glx.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, "--disable-gpu --no-unsandboxed-zygote",
         "none"},
        {"the user's flags and OpenGL", "--lang=zh-CN", "glx",
         "--lang=zh-CN --disable-gpu --no-unsandboxed-zygote", "glx"},
        {"a flag the user gave already", "--disable-gpu", std::nullopt,
         "--disable-gpu --no-unsandboxed-zygote", "none"},
    };
    // The cases overwrite the variables of the whole process, so its own values are saved here and
    // put back after the loop.
    const std::optional<QByteArray> testFlags = Get(kFlags);
    const std::optional<QByteArray> testGl = Get(kGl);
    for (const Case& c : cases) {
        Set(kFlags, c.userFlags);
        Set(kGl, c.userGl);

        SetUpEngine();
        EXPECT_EQ(Get(kFlags), c.flagsWhileRunning) << c.name;
        EXPECT_EQ(Get(kGl), c.glWhileRunning) << c.name;

        ForgetEngineSetup();
        EXPECT_EQ(Get(kFlags), c.userFlags) << c.name;
        EXPECT_EQ(Get(kGl), c.userGl) << c.name;
    }
    Set(kFlags, testFlags);
    Set(kGl, testGl);
}

}  // namespace
}  // namespace quorvane::app
