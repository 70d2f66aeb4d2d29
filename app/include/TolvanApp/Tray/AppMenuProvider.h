#pragma once

#include <TolvanApp/Tray/AppRoutes.h>

#include <TolvanRouting/URLRoute.h>

#include <functional>
#include <memory>

class QMenu;

namespace TolvanCore {
class PasteboardHistoryManager;
}

namespace Tolvan {

// The application menu, one menu built for the tray icon, the panel's menu
// button and the main menu: About, Settings... (Ctrl+,), Help with its
// links, the social profile, Pause or Resume (by the capture state when the
// menu is built; the choice looks again), Quit (Ctrl+Q). Every call builds a
// new menu; the provider keeps none.
//
// Main thread only. Links go through the URL route's allow-list; a link it
// refuses is logged there and opens nothing.
class AppMenuProvider {
public:
    struct Actions {
        // Gives the focus back to the window the user works in before a
        // link opens or capture pauses; nothing when not set.
        std::function<void()> deactivateApplication;
        // Ends the program; the application's quit when not set.
        std::function<void()> quit;
    };

    AppMenuProvider(std::shared_ptr<AboutRoute> aboutRoute, std::shared_ptr<SettingsRoute> settingsRoute,
        std::shared_ptr<TolvanRouting::URLRoute> urlRoute,
        std::shared_ptr<TolvanCore::PasteboardHistoryManager> historyManager, Actions actions = {});

    // A new menu, owned by the caller.
    QMenu* makeMenu() const;
    // Empties `menu` and fills it as makeMenu does.
    void fillMenu(QMenu& menu) const;
    // A new Help menu, owned by the caller.
    QMenu* makeHelpMenu() const;

private:
    void openLink(const QUrl& url) const;
    void fillHelpMenu(QMenu& menu) const;

    std::shared_ptr<AboutRoute> m_aboutRoute;
    std::shared_ptr<SettingsRoute> m_settingsRoute;
    std::shared_ptr<TolvanRouting::URLRoute> m_urlRoute;
    std::shared_ptr<TolvanCore::PasteboardHistoryManager> m_historyManager;
    Actions m_actions;
};

} // namespace Tolvan
