#include "app/EngineSetup.h"

#include <QByteArray>
#include <QCoreApplication>
#include <optional>

namespace quorvane::app {
namespace {

constexpr char kGlIntegration[] = "QT_XCB_GL_INTEGRATION";
constexpr char kEngineFlags[] = "QTWEBENGINE_CHROMIUM_FLAGS";

// What the environment held before SetUpEngine changed it; empty optionals
// for variables that were not set.
struct SavedEnvironment {
    bool saved = false;
    std::optional<QByteArray> glIntegration;
    std::optional<QByteArray> engineFlags;
};

SavedEnvironment& Saved() {
    static SavedEnvironment saved;
    return saved;
}

std::optional<QByteArray> Read(const char* name) {
    if (!qEnvironmentVariableIsSet(name)) {
        return std::nullopt;
    }
    return qgetenv(name);
}

void Restore(const char* name, const std::optional<QByteArray>& value) {
    if (value) {
        qputenv(name, *value);
    } else {
        qunsetenv(name);
    }
}

void AddEngineFlag(const QByteArray& flag) {
    QByteArray flags = qgetenv(kEngineFlags);
    if (!flags.contains(flag)) {
        flags += flags.isEmpty() ? flag : " " + flag;
        qputenv(kEngineFlags, flags);
    }
}

}  // namespace

void SetUpEngine() {
    SavedEnvironment& saved = Saved();
    saved = {true, Read(kGlIntegration), Read(kEngineFlags)};
    // What the engine's library would set on its own if it were loaded
    // before the application is made: without it, the engine loaded later
    // finds no shared context object and crashes on its first view.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (!saved.glIntegration) {
        qputenv(kGlIntegration, "none");
    }
    AddEngineFlag("--disable-gpu");
    AddEngineFlag("--no-unsandboxed-zygote");
}

void ForgetEngineSetup() {
    SavedEnvironment& saved = Saved();
    if (!saved.saved) {
        return;
    }
    Restore(kGlIntegration, saved.glIntegration);
    Restore(kEngineFlags, saved.engineFlags);
    saved = {};
}

}  // namespace quorvane::app
