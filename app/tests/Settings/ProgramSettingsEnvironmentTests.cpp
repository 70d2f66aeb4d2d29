/*
 * Runs the erase command of the General pane through the program's own settings environment and a
 * real store, where the pane's other tests only count erasures. Two snippets enter the history and
 * one of them is also pinned; after the alert is confirmed, the history must be empty and the
 * board must still hold its snippet.
 */
#include "../ItemActionTestSupport.h"

#include <TolvanApp/Settings/GeneralSettingsPane.h>
#include <TolvanApp/Settings/SettingsWindows.h>

#include <TolvanCore/ItemRepository.h>
#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>

#include <QAbstractButton>
#include <QMessageBox>

#include <algorithm>
#include <memory>

namespace Tolvan {
namespace {

// The General pane over the program's own services and a real store.
using ProgramSettingsEnvironmentTest = ItemActionTesting::ItemActionTest;

TEST_F(ProgramSettingsEnvironmentTest, ErasingTheHistoryKeepsPinboardItems)
{
    withStore([&] {
        TolvanCore::ListRepository lists;
        TolvanCore::ItemRepository items;
        TolvanCore::Pinboard* board = lists.createPinboard(QStringLiteral("Board"), QColor(98, 169, 245));
        ASSERT_NE(board, nullptr);
        TolvanCore::Snippet* pinned = text(QStringLiteral("pinned"));
        TolvanCore::Snippet* loose = text(QStringLiteral("loose"));
        // The pinned snippet sits in both lists, so erasing has to take it out of the history
        // without deleting the object.
        items.addItemsToHistory({ pinned, loose }, history());
        items.addItemsToPinboard({ pinned }, *board);

        GeneralSettingsPane pane(programSettingsEnvironment(defaults));
        std::unique_ptr<GeneralSettingsView> shown(static_cast<GeneralSettingsView*>(pane.makeView()));
        shown->show();
        shown->eraseButton()->click();
        QMessageBox* alert = shown->eraseAlert();
        ASSERT_NE(alert, nullptr);
        // buttons() returns a new list on each call; keeping one copy makes begin and end belong
        // to the same container.
        const QList<QAbstractButton*> buttons = alert->buttons();
        const auto erase = std::find_if(buttons.begin(), buttons.end(),
            [&](QAbstractButton* button) { return alert->buttonRole(button) == QMessageBox::DestructiveRole; });
        ASSERT_NE(erase, buttons.end());
        (*erase)->click();

        EXPECT_TRUE(history().snippets().empty());
        const std::vector<TolvanCore::Snippet*> kept = board->snippets();
        ASSERT_EQ(kept.size(), 1U);
        // Compares pointers, so the same object must have survived, not a copy with equal text.
        EXPECT_EQ(kept.front(), pinned);
        // This view() is the store's, not the settings widget; no pending changes means that the
        // erasure has been saved.
        EXPECT_FALSE(view().hasChanges());
    });
}

} // namespace
} // namespace Tolvan
