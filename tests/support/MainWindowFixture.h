#pragma once

#include <QString>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "exam/ExamState.h"
#include "support/FakeExamBrowser.h"
#include "support/RecordingFeatureStore.h"
#include "support/RecordingSounds.h"

namespace quorvane::test {

// The main window with recording stand-ins for everything the program's
// composition root would give it, enabled as after the start-up check.
struct MainWindowFixture {
    MainWindowFixture() {
        app::Desktop desktop;
        desktop.openExternalLink = [this](const QString& address) { opened.push_back(address); };
        desktop.showMessage = [this](const QString& text, const QString& caption, bool) {
            messages.push_back(caption + QStringLiteral("|") + text);
            return true;
        };
        window = std::make_unique<app::MainWindow>(
            app::MainWindowParts{.state = state,
                                 .answers = connections,
                                 .versionCheck = connections,
                                 .sounds = sounds,
                                 .settingsStore = store,
                                 .desktop = std::move(desktop),
                                 .resultPageAddress = "https://127.0.0.1:9/exam/p/result.htm",
                                 .machineNumber = 1234,
                                 .executableName = "Quorvane2017正式版",
                                 .settings = Settings()});
        window->setEnabled(true);
    }

    // Links unlike the build's, so a test sees which the window opens.
    static app::ProgramAddresses Settings() {
        app::ProgramAddresses settings;
        settings.searchEngine = "https://search.test";
        settings.makerSite = "https://maker.test:8080";
        settings.chatGroupLink = "https://chat.test/join?g=7";
        settings.administratorChatNumber = "42";
        settings.administratorSiteName = "Shop";
        return settings;
    }

    exam::ExamState state;
    FakeConnections connections;
    RecordingSounds sounds;
    RecordingFeatureStore store;
    std::vector<QString> opened;
    std::vector<QString> messages;  // "caption|text"
    std::unique_ptr<app::MainWindow> window;
};

}  // namespace quorvane::test
