/*
 * Builds menus in two steps, first a table of titles and commands, then the Qt objects made from
 * it. MainMenus only fills the table, tying each address from the settings to the openLink action;
 * BuildMenus walks the table in order and touches the bar.
 */
#include "app/MenuBuilder.h"

#include <QMenuBar>

#include "qt/GbkQt.h"

namespace quorvane::app {

void BuildMenus(QMenuBar& bar, const std::vector<MenuOfCommands>& menus) {
    for (const MenuOfCommands& menu : menus) {
        QMenu* added = bar.addMenu(menu.title);
        for (const MenuCommand& command : menu.commands) {
            // The bar is the context object, so the connection ends with it. `command.run` is
            // copied into the connection, and the table may be dropped once this returns.
            added->addAction(command.text, &bar, command.run);
        }
    }
}

std::vector<MenuOfCommands> MainMenus(const MainMenuActions& actions,
                                      const ProgramAddresses& settings) {
    const QString site = gui::FromUtf8(settings.makerSite);
    // The inner lambda copies both openLink and the address, because the commands are run long
    // after this call, when `actions` and the local strings may be gone.
    auto link = [&actions](const QString& address) {
        return [open = actions.openLink, address] { open(address); };
    };
    const QString administrator =
        QStringLiteral("tencent://Message/?Uin=") +
        gui::FromUtf8(settings.administratorChatNumber) + QStringLiteral("&websiteName=") +
        gui::FromUtf8(settings.administratorSiteName) + QStringLiteral("&Menu=yes");
    return {
        {QStringLiteral("关于"),
         {
             {QStringLiteral("声明"), actions.showDisclaimer},
             {QStringLiteral("加群"), link(gui::FromUtf8(settings.chatGroupLink))},
             {QStringLiteral("升级"), link(site + QStringLiteral("/about/"))},
         }},
        {QStringLiteral("求助"),
         {
             {QStringLiteral("咨询管理员"), link(administrator)},
             {QStringLiteral("浏览器升级"), actions.upgradeBrowser},
             {QStringLiteral("软件的使用"), link(site + QStringLiteral("/about/"))},
             {QStringLiteral("证书不正确"),
              link(site + QStringLiteral("/jianjie/2017/0420/24.html"))},
         }},
        {QStringLiteral("官网"), {{QStringLiteral("Velmora科技"), link(site)}}},
    };
}

}  // namespace quorvane::app
