/*
 * Builds the application menu and its Help submenu, and ties each entry to a route, to the history
 * manager or to an action handed in by the creator. fillMenu() empties and refills the menu it is
 * given, so one menu can be refreshed before each opening, while makeMenu() does the same for a
 * new one. Web entries go through openLink(), which gives up activation before the address opens.
 */
#include <TolvanApp/Tray/AppMenuProvider.h>

#include <TolvanCore/PasteboardHistoryManager.h>

#include <TolvanLocalization/Ellipsis.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanPlatform/URL.h>
#include <TolvanUI/MenuBuilder.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/ModifierBits.h>

#include <QCoreApplication>
#include <QMenu>

namespace Tolvan {

AppMenuProvider::AppMenuProvider(std::shared_ptr<AboutRoute> aboutRoute, std::shared_ptr<SettingsRoute> settingsRoute,
    std::shared_ptr<TolvanRouting::URLRoute> urlRoute,
    std::shared_ptr<TolvanCore::PasteboardHistoryManager> historyManager, Actions actions)
    : m_aboutRoute(std::move(aboutRoute))
    , m_settingsRoute(std::move(settingsRoute))
    , m_urlRoute(std::move(urlRoute))
    , m_historyManager(std::move(historyManager))
    , m_actions(std::move(actions))
{
}

// The menu has no parent, so the caller has to delete it.
QMenu* AppMenuProvider::makeMenu() const
{
    auto* menu = new QMenu;
    fillMenu(*menu);
    return menu;
}

QMenu* AppMenuProvider::makeHelpMenu() const
{
    auto* menu = new QMenu(Localized::General::help());
    fillHelpMenu(*menu);
    return menu;
}

void AppMenuProvider::openLink(const QUrl& url) const
{
    // Each action may be left unset, and calling an empty std::function throws, hence the test.
    if (m_actions.deactivateApplication)
        m_actions.deactivateApplication();
    m_urlRoute->open(url);
}

void AppMenuProvider::fillMenu(QMenu& menu) const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Without this a second fill would add the entries again below the old ones.
    menu.clear();
    using TolvanLocalization::Ellipsis;
    using TolvanLocalization::withEllipsis;
    using TolvanUI::MenuItemOptions;
    // Entries capture these copies and so keep the routes and the manager alive themselves. The
    // link entries capture this instead, so the provider must outlive the menu.
    const auto about = m_aboutRoute;
    const auto settings = m_settingsRoute;
    const auto manager = m_historyManager;
    const Actions actions = m_actions;
    // The label is fixed when the menu is filled, while the handler below asks the manager again
    // at the click.
    const QString pauseOrResume = manager->isRunning() ? Localized::General::Action::pauseTolvan()
                                                       : Localized::General::Action::resumeTolvan();

    TolvanUI::MenuBuilder(menu)
        .addingItem(Localized::General::aboutTolvan(), [about] { about->showAbout(); })
        .addingSeparator()
        .addingItem(withEllipsis(Localized::General::settings(), Ellipsis::Yes), [settings] { settings->showSettings(); },
            MenuItemOptions { .keyEquivalent = QStringLiteral(","), .modifierMask = Platform::ModifierBit::kCommand })
        .addingSeparator()
        .addingSubmenu(Localized::General::help(), [this](TolvanUI::MenuBuilder help) { fillHelpMenu(*help.menu()); })
        .addingItem(Localized::General::tolvanOnTwitter(), [this] { openLink(TolvanPlatform::URL::twitterProfile()); })
        .addingSeparator()
        .addingItem(pauseOrResume,
            [manager, actions] {
                // The state may have changed since the menu was built.
                if (manager->isRunning()) {
                    // Only pausing gives up activation; resuming leaves it as it is.
                    if (actions.deactivateApplication)
                        actions.deactivateApplication();
                    manager->stop();
                } else {
                    manager->start();
                }
            })
        .addingItem(Localized::General::quitTolvan(),
            [actions] {
                if (actions.quit)
                    actions.quit();
                else
                    QCoreApplication::quit();
            },
            MenuItemOptions { .keyEquivalent = QStringLiteral("q"), .modifierMask = Platform::ModifierBit::kCommand });
}

// Unlike fillMenu() this does not clear the menu first, so it expects an empty one.
void AppMenuProvider::fillHelpMenu(QMenu& menu) const
{
    namespace URL = TolvanPlatform::URL;
    // Takes the function that makes the address, not the address, so the URL is made at the click.
    // The inner lambda copies the pointer because the parameter is gone by then.
    auto link = [this](QUrl (*address)()) { return [this, address] { openLink(address()); }; };
    TolvanUI::MenuBuilder(menu)
        .addingItem(Localized::General::gettingStarted(), link(&URL::gettingStarted))
        .addingItem(Localized::General::keyboardShortcuts(), link(&URL::keyboardShortcutsHelp))
        .addingItem(Localized::General::helpCenter(), link(&URL::helpCenter))
        .addingSeparator()
        .addingItem(Localized::General::productUpdates(), link(&URL::updates))
        .addingItem(Localized::General::featureRequest(), link(&URL::featureRequests))
        .addingSeparator()
        .addingItem(Localized::General::contactSupport(), link(&URL::contact));
}

} // namespace Tolvan
