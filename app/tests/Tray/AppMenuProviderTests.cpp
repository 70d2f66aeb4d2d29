/*
 * Checks the tray menu and its help submenu by building them from the provider and triggering
 * their entries. What the entries do is read from the fixture's counters, its log of application
 * calls, the links it records and the history manager's running state. Tests that depend on the
 * pause entry start the manager before building a menu, because the entry's title is chosen when
 * the menu is built while its action depends on the state when it is triggered.
 */
#include "TrayTestSupport.h"

#include <TolvanCore/PasteboardHistoryManager.h>

#include <TolvanUI/KeyEquivalent.h>

#include <gmock/gmock.h>

#include <QUrlQuery>

namespace Tolvan {
namespace {

using testing::ElementsAre;
using TrayTesting::itemTitled;
using TrayTesting::titles;
using TrayTesting::TrayTest;

TEST_F(TrayTest, MenuListsItsCommandsInOrderWithTheirKeys)
{
    withTray([&] {
        manager->start();
        std::unique_ptr<QMenu> menu(provider->makeMenu());
        // The whole list is compared in order, so an entry added, dropped or moved fails here.
        EXPECT_THAT(titles(*menu), ElementsAre("About Tolvan", "-", "Settings...", "-", "Help >", "Tolvan on Twitter",
                                       "-", "Pause Tolvan", "Quit Tolvan"));
        EXPECT_EQ(itemTitled(*menu, "Settings...")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        EXPECT_EQ(itemTitled(*menu, "Quit Tolvan")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

        itemTitled(*menu, "About Tolvan")->trigger();
        itemTitled(*menu, "Settings...")->trigger();
        itemTitled(*menu, "Quit Tolvan")->trigger();
        EXPECT_EQ(about->count, 1);
        EXPECT_EQ(settings->count, 1);
        // The log holds nothing but the quit, so opening About or Settings must not deactivate the
        // application.
        EXPECT_THAT(log, ElementsAre("quit"));
        manager->stop();
    });
}

TEST_F(TrayTest, PauseItemLooksAtTheStateAgainWhenChosen)
{
    withTray([&] {
        manager->start();
        std::unique_ptr<QMenu> builtWhileRunning(provider->makeMenu());
        // This action is triggered again after a second menu is built, so its own menu is kept
        // alive until the end.
        QAction* item = itemTitled(*builtWhileRunning, "Pause Tolvan");
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_FALSE(manager->isRunning());
        EXPECT_THAT(log, ElementsAre("deactivate"));

        std::unique_ptr<QMenu> builtWhilePaused(provider->makeMenu());
        EXPECT_NE(itemTitled(*builtWhilePaused, "Resume Tolvan"), nullptr);
        // The older menu still reads Pause; chosen now, it resumes.
        item->trigger();
        EXPECT_TRUE(manager->isRunning());
        manager->stop();
    });
}

TEST_F(TrayTest, LinksOpenTheirPagesAfterGivingTheFocusBack)
{
    withTray([&] {
        std::unique_ptr<QMenu> menu(provider->makeMenu());
        itemTitled(*menu, "Tolvan on Twitter")->trigger();
        std::unique_ptr<QMenu> help(provider->makeHelpMenu());
        EXPECT_THAT(titles(*help), ElementsAre("Getting Started", "Keyboard Shortcuts", "Help Center", "-",
                                       "Product Updates", "Feature Request", "-", "Contact Support"));
        for (const char* title : { "Keyboard Shortcuts", "Help Center", "Product Updates", "Feature Request",
                 "Contact Support" })
            itemTitled(*help, title)->trigger();

        std::vector<QString> paths;
        // Only host and path are compared. A query on a link does not affect this check.
        for (const QUrl& url : links->openedURLs())
            paths.push_back(url.host() + url.path());
        EXPECT_THAT(paths, ElementsAre("twitter.com/tolvanapp", "tolvan.app/help/keyboard-shortcuts-17",
                               "tolvan.app/help", "tolvan.app/updates", "tolvan.app/feature-requests",
                               "tolvan.app/contact"));
        // One for each opened link: the Twitter entry and the five help entries triggered above.
        EXPECT_EQ(std::count(log.begin(), log.end(), "deactivate"), 6);
    });
}

} // namespace
} // namespace Tolvan
