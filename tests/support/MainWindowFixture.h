#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

#include "app/ExamFlowBinding.h"
#include "app/MainWindow.h"
#include "browser/ExamPage.h"
#include "browser/WebBrowserEngine.h"
#include "exam/ExamFlow.h"
#include "exam/ExamState.h"
#include "support/FakeExamBrowser.h"
#include "support/RecordingFeatureStore.h"
#include "support/RecordingSounds.h"

namespace quorvane::test {

// The main window with recording stand-ins for the connections, the sounds
// and the settings store, and the exam flow bound to its browser as the
// program's composition root binds it, enabled as after the start-up check;
// the web engine linked in unless a test gives another.
struct MainWindowFixture {
    explicit MainWindowFixture(
        browser::BrowserEngineSource browserEngine = browser::LinkedBrowserEngine()) {
        app::Desktop desktop;
        desktop.openExternalLink = [this](const QString& address) { opened.push_back(address); };
        desktop.showMessage = [this](const QString& text, const QString& caption, bool) {
            messages.push_back(caption + QStringLiteral("|") + text);
            return true;
        };
        flow = std::make_unique<exam::ExamFlow>(state, view, page, connections, connections,
                                                "https://127.0.0.1:9/exam/p/result.htm", 1234);
        window = std::make_unique<app::MainWindow>(
            app::MainWindowParts{.state = state,
                                 .view = view,
                                 .flow = *flow,
                                 .answers = connections,
                                 .versionCheck = connections,
                                 .sounds = sounds,
                                 .settingsStore = store,
                                 .desktop = std::move(desktop),
                                 .executableName = "Quorvane2017正式版",
                                 .settings = Settings(),
                                 .browserEngine = std::move(browserEngine)});
        app::BindExamFlowToBrowser(*window, page, *flow);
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
    app::WidgetExamView view;
    browser::ExamPage page;
    std::unique_ptr<app::MainWindow> window;
    std::unique_ptr<exam::ExamFlow> flow;  // goes first, before the window's widgets
};

}  // namespace quorvane::test
