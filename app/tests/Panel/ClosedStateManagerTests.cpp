/*
 * Checks what becomes of the selected tab and the search while the panel is hidden. The tests
 * bring the shown panel to a pinboard or a search, close it, then post a clipboard notification by
 * hand or advance the scheduler. They read the state before any new show, because the change has
 * to happen while the panel is hidden. Showing the panel again ends this: later copies and the
 * passing of time then leave the tab and the query alone.
 */
#include "PanelTestSupport.h"

#include <TolvanApp/Panel/ClosedStateManager.h>

#include <TolvanCore/PasteboardHistoryManager.h>
#include <TolvanCore/Pinboard.h>

#include <Platform/NotificationCenter.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using Kind = TolvanCore::ItemCollectionContext::Kind;

class ClosedStateManagerTest : public PanelTesting::ShownPanelTest {
protected:
    TabBarViewModel& tabs() { return model().toolbarViewModel().tabBarViewModel(); }

    TolvanCore::Pinboard& selectNewPinboard()
    {
        // Another pinboard is made on every call, even under the same name. The main queue is
        // drained before selecting, so work queued by the creation has run by then.
        TolvanCore::Pinboard* pinboard = tabs().createPinboard(QStringLiteral("Work"), Qt::blue);
        Platform::drainMainQueue();
        tabs().select(*pinboard);
        return *pinboard;
    }

    // Callers check the outcome straight after posting, without draining the main queue, so the
    // observer must have acted by the time this returns.
    static void post(const char* name) { Platform::NotificationCenter::defaultCenter().post(name); }
};

TEST_F(ClosedStateManagerTest, ACopyWhileHiddenOnAPinboardSelectsTheHistoryForTheNextShow)
{
    withPanel([&] {
        selectNewPinboard();
        controller->close();
        post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        EXPECT_EQ(tabs().selectedList.value(), &history());
        EXPECT_EQ(tabs().selectedIndex(), 0);
        EXPECT_EQ(currentKind(), Kind::history);
        EXPECT_FALSE(controller->closedStateManager().hasPendingSearchReset());
        // Later copies keep doing it; showing again stops it.
        selectNewPinboard();
        post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        EXPECT_EQ(tabs().selectedList.value(), &history());
        controller->showWindow();
        selectNewPinboard();
        post(TolvanCore::PasteboardHistoryManager::kDidCreateItemNotification);
        EXPECT_EQ(currentKind(), Kind::pinboard);
    });
}

struct WriteBackCase {
    const char* name;
    bool onPinboard;
};

const WriteBackCase kWriteBackCases[] = {
    { "history_is_rebuilt", false },
    { "pinboard_stays", true },
};

class ClosedStateWriteBackTest
    : public ClosedStateManagerTest
    , public testing::WithParamInterface<WriteBackCase> { };

TEST_P(ClosedStateWriteBackTest, AWriteBackWhileHiddenRebuildsOnlyTheHistory)
{
    withPanel([&] {
        if (GetParam().onPinboard)
            selectNewPinboard();
        // Taken before closing: the selected list stays the same in both cases, so only the
        // identity of the model tells a rebuild from no change.
        const auto before = current();
        const auto selected = tabs().selectedList.value();
        controller->close();
        post(TolvanCore::PasteboardHistoryManager::kDidRestoreItemNotification);
        EXPECT_EQ(tabs().selectedList.value(), selected);
        if (GetParam().onPinboard) {
            EXPECT_EQ(current(), before);
        } else {
            EXPECT_NE(current(), before) << "a new model of the history";
            EXPECT_EQ(currentKind(), Kind::history);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedStateWriteBackTest, testing::ValuesIn(kWriteBackCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ClosedStateManagerTest, TenSecondsHiddenClearsASearch)
{
    withPanel([&] {
        setQuery(QStringLiteral("abc"));
        settle();
        searches.answer(QStringLiteral("abc"));
        ASSERT_EQ(currentKind(), Kind::search);
        controller->close();
        // The two advances fall on either side of the limit: 0.1 seconds short of the delay the
        // query is still there, 0.1 seconds past it the query is empty. The shown model goes back
        // to the history after settle.
        scheduler.advance(ClosedStateManager::kSearchResetDelay - Platform::Duration(0.1));
        EXPECT_EQ(query(), QStringLiteral("abc"));
        scheduler.advance(Platform::Duration(0.2));
        EXPECT_EQ(query(), QString());
        settle();
        EXPECT_EQ(currentKind(), Kind::history);
    });
}

TEST_F(ClosedStateManagerTest, ShowingBeforeTenSecondsKeepsTheSearchAndCancelsTheReset)
{
    withPanel([&] {
        setQuery(QStringLiteral("abc"));
        settle();
        searches.answer(QStringLiteral("abc"));
        controller->close();
        scheduler.advance(Platform::Duration(5));
        controller->showWindow();
        EXPECT_FALSE(controller->closedStateManager().hasPendingSearchReset());
        // Brings the time since closing to 35 seconds, so a reset that showing had merely
        // postponed would clear the query here.
        scheduler.advance(Platform::Duration(30));
        EXPECT_EQ(query(), QStringLiteral("abc"));
        EXPECT_EQ(currentKind(), Kind::search);
    });
}

} // namespace
} // namespace Tolvan
