#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "app/ProgramAddresses.h"

class QMenuBar;

namespace quorvane::app {

// A menu bar written as a table: menus in order, each with its commands in order.
struct MenuCommand {
    QString text;
    std::function<void()> run;
};
struct MenuOfCommands {
    QString title;
    std::vector<MenuCommand> commands;
};

// Appends the menus to the bar; the bar owns what is made. Window thread only.
void BuildMenus(QMenuBar& bar, const std::vector<MenuOfCommands>& menus);

// What the main window's commands do; each is called on the window thread.
struct MainMenuActions {
    std::function<void(const QString& address)> openLink;
    std::function<void()> showDisclaimer;
    std::function<void()> upgradeBrowser;
};

// The main window's menus, 关于, 求助 and 官网, with the maker's links as
// `settings` gives them.
std::vector<MenuOfCommands> MainMenus(const MainMenuActions& actions,
                                      const ProgramAddresses& settings);

}  // namespace quorvane::app
