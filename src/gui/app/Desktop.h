#pragma once

#include <QString>
#include <functional>

namespace quorvane::app {

// What the program asks of the desktop around it; tests stand in for each.
// Both are called on the window thread.
struct Desktop {
    // Opens an address in the desktop's default handler.
    std::function<void(const QString& address)> openExternalLink;
    // Shows a message box; true when the user chose OK (boxes with OK only give true).
    std::function<bool(const QString& text, const QString& caption, bool withCancel)> showMessage;
};

// The user's desktop: its default handlers, and application-modal boxes that
// show network and page text as plain text.
Desktop SystemDesktop();

}  // namespace quorvane::app
