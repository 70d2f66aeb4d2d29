/*
 * Exercises the strip of lists and the actions behind it against a real store. The controller
 * reads its entries from the stored lists, the history first and pinboards after it, and counts a
 * reload when they change. Actions are passed to a delegate if one is set, and the recording
 * delegate turns each call into a string so that order and content are compared at once.
 */
#include <TolvanApp/Shell/TouchBarController.h>

#include "../ItemActionTestSupport.h"

#include <TolvanCore/ListRepository.h>
#include <TolvanCore/Pinboard.h>

#include <gtest/gtest.h>

namespace Tolvan {
namespace {

// Copies the list's name into the event during the call, so the record holds no reference to a
// list that may later change or go.
class RecordingDelegate final : public TouchBarControllerDelegate {
public:
    void touchBarControllerDidSelectSearch(TouchBarController&) override { events.push_back("search"); }
    void touchBarControllerDidSelectList(TouchBarController&, TolvanCore::SnippetList& list) override
    {
        events.push_back("list " + list.name().toStdString());
    }
    void touchBarControllerDidCreatePinboard(TouchBarController&, TolvanCore::Pinboard& pinboard) override
    {
        events.push_back("created " + pinboard.name().toStdString());
    }
    std::vector<std::string> events;
};

class TouchBarControllerTest : public ItemActionTesting::ItemActionTest { };

TEST_F(TouchBarControllerTest, EntriesFollowTheListsInDisplayOrder)
{
    withStore([&] {
        TolvanCore::ListRepository lists;
        TolvanCore::Pinboard* work = lists.createPinboard("Work", QColor(0xff, 0x3b, 0x30));
        ASSERT_NE(work, nullptr);
        TouchBarController controller;
        ASSERT_EQ(controller.numberOfEntries(), 2);
        EXPECT_EQ(controller.entryBackground(0), QColor::fromRgbF(0.245F, 0.245F, 0.245F)) << "the history";
        EXPECT_EQ(controller.entryTitle(1), "Work");
        EXPECT_EQ(controller.entryBackground(1), QColor(0xff, 0x3b, 0x30));
        EXPECT_EQ(controller.entrySize(1).height(), 30);
        EXPECT_GT(controller.entrySize(1).width(), 10);
        // With two lists the valid entries are 0 and 1. Outside them the size is empty and the
        // title is nullopt.
        EXPECT_EQ(controller.entrySize(2), QSizeF()) << "outside the lists";
        EXPECT_EQ(controller.entryTitle(-1), std::nullopt);

        const int reloads = controller.reloadCount();
        // Goes through the test's own repository and not through the controller, which therefore
        // has to notice the change by itself.
        lists.createPinboard("Home", Qt::green);
        EXPECT_EQ(controller.numberOfEntries(), 3);
        // Only a rise is asked for, so one change may cause more than one reload.
        EXPECT_GT(controller.reloadCount(), reloads) << "a new pinboard anywhere reloads the strip";
        const int afterCreate = controller.reloadCount();
        lists.updateList(*work, [](TolvanCore::ListRepository::ListUpdate& update) { update.name = "Office"; });
        EXPECT_GT(controller.reloadCount(), afterCreate) << "so does a rename";
    });
}

TEST_F(TouchBarControllerTest, ChoicesReachTheDelegateAndCreateWithoutOne)
{
    withStore([&] {
        TouchBarController controller;
        controller.createPinboardItemAction();
        EXPECT_EQ(controller.numberOfEntries(), 2) << "made without a delegate";
        EXPECT_EQ(controller.entryTitle(1), "Untitled");

        auto delegate = std::make_shared<RecordingDelegate>();
        controller.setDelegate(delegate);
        controller.searchItemAction();
        controller.selectEntry(1);
        // Entry 5 does not exist, so it adds no event between the selection and the creation.
        controller.selectEntry(5);
        controller.createPinboardItemAction();
        EXPECT_EQ(delegate->events, (std::vector<std::string> { "search", "list Untitled", "created Untitled" }));
    });
}

TEST(TouchBarItemTest, KnowsItsThreeItems)
{
    EXPECT_EQ(TouchBarController::itemForIdentifier("CreatePinboard"), (TouchBarItem { "CreatePinboard", "New Pinboard" }));
    EXPECT_EQ(TouchBarController::itemForIdentifier("Search")->customizationLabel, "Search");
    EXPECT_EQ(TouchBarController::itemForIdentifier("Pinboards")->customizationLabel, "Pinboards");
    // Identifiers match as a whole: this one lacks the final s of a known one.
    EXPECT_EQ(TouchBarController::itemForIdentifier("Pinboard"), std::nullopt);
}

} // namespace
} // namespace Tolvan
