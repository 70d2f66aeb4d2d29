/*
 * Checks the view model behind the row of lists: deleting a pinboard, erasing the history,
 * renaming, recolouring, moving and creating. Destructive actions on a list with items do nothing
 * at first; they hand a ConfirmationInfo to the caller's callback, and the work runs when its
 * confirm action is called. An empty list is handled at once without asking. The tests look at the
 * same store through the fixture, where view() must have no unsaved changes once the view model is
 * done. The collection from lists() is live, so changes are read from it after a call.
 */
#include <TolvanCore/ListCollectionViewModel.h>

#include <TolvanCore/ListRepository.h>

#include "RepositoryTestStore.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TolvanCore {
namespace {

using RepositoryTesting::RowName;

using testing::ElementsAre;
using testing::ElementsAreArray;

class ListCollectionViewModelTest : public RepositoryTesting::RepositoryTest {
protected:
    // Gives the names in collection order. The history is one of the lists and appears among the
    // pinboards, so expectations have to include it.
    static std::vector<QString> namesOf(const AnyObservableCollection<SnippetList*>& lists)
    {
        std::vector<QString> names;
        for (SnippetList* list : lists)
            names.push_back(list->name());
        return names;
    }

    // Saved pinboards behind the history, in the order given.
    std::vector<Pinboard*> savedPinboards(std::initializer_list<const char*> names)
    {
        std::vector<Pinboard*> boards;
        for (const char* name : names) {
            boards.push_back(pinboard(name));
            // EXPECT and not ASSERT, because this function returns a value and the fatal
            // assertions of googletest work in void functions only.
            EXPECT_TRUE(saveIfNeeded(view()));
        }
        return boards;
    }
};

// -- delete a pinboard, erase the history --

enum class ListAction { deletePinboard, eraseHistory };
// The value none belongs to the rows in which no alert is expected, as there is nothing to answer.
enum class Answer { none, confirm, cancel };

// A row describes the action, whether the list acted on has items, the answer given, the texts of
// the alert, and what remains stored afterwards. Rows without an alert have null for its three
// texts.
struct ConfirmationCase {
    const char* name;
    ListAction action;
    // Whether the list acted on holds items.
    bool listHoldsItems;
    Answer answer;
    // The alert expected; no title: no alert.
    const char* alertTitle;
    const char* alertText;
    const char* confirmTitle;
    // Afterwards: whether the pinboard, and each item that was made, is still stored.
    bool pinboardStored;
    bool sharedStored;
    bool pinnedOnlyStored;
    bool historyOnlyStored;
    // Number of items left in the history. It is 0 both after a confirmed erase and when the
    // history was empty from the start.
    std::size_t historyCount;
};

// The title carries the pinboard's name, so it only fits the board called Work in the test below.
const char* const kDeleteTitle = "Are you sure you want to delete \"Work\"?";
const char* const kDeleteText = "The Pinboard and all its content will be deleted. This action cannot be undone.";
const char* const kEraseTitle = "Are you sure you want to erase your Clipboard History?";
const char* const kEraseText = "Pinned items and Pinboards won't be deleted. This action cannot be undone.";

// In the first row the board goes, "pinned only" goes with it because no other list holds it, and
// "shared" stays because the history does, leaving 2 items there. In the confirmed erase it is the
// reverse: "history only" is deleted, and the two pinned items survive.
const ConfirmationCase kConfirmationCases[] = {
    // Holds items: "shared" (history and pinboard), "pinned only", "history only".
    { "delete_confirmed_keeps_items_that_are_in_the_history", ListAction::deletePinboard, true, Answer::confirm,
        kDeleteTitle, kDeleteText, "Delete", false, true, false, true, 2 },
    { "delete_cancelled_changes_nothing", ListAction::deletePinboard, true, Answer::cancel, kDeleteTitle, kDeleteText,
        "Delete", true, true, true, true, 2 },
    { "delete_of_empty_pinboard_asks_nothing", ListAction::deletePinboard, false, Answer::none, nullptr, nullptr,
        nullptr, false, true, true, true, 2 },
    { "erase_confirmed_keeps_pinned_items", ListAction::eraseHistory, true, Answer::confirm, kEraseTitle, kEraseText,
        "Erase", true, true, true, false, 0 },
    { "erase_cancelled_changes_nothing", ListAction::eraseHistory, true, Answer::cancel, kEraseTitle, kEraseText,
        "Erase", true, true, true, true, 2 },
    { "erase_of_empty_history_asks_nothing", ListAction::eraseHistory, false, Answer::none, nullptr, nullptr, nullptr,
        true, true, true, true, 0 },
};

class ListConfirmationTest
    : public ListCollectionViewModelTest
    , public testing::WithParamInterface<ConfirmationCase> { };

TEST_P(ListConfirmationTest, AsksWhenTheListHoldsItemsAndActsOnTheAnswer)
{
    const ConfirmationCase& row = GetParam();
    withStore([&] {
        Pinboard* board = pinboard("Work");
        Pinboard* other = pinboard("Other");
        TextSnippet* shared = text("shared");
        TextSnippet* pinnedOnly = text("pinned only");
        TextSnippet* historyOnly = text("history only");
        // The list acted on either holds the items or leaves them to the others.
        const bool boardHoldsItems = row.action != ListAction::deletePinboard || row.listHoldsItems;
        // At most one of the two flags is false, and it is the one for the list acted on. The
        // other list is filled as usual, so an empty target can't be confused with an empty store.
        const bool historyHoldsItems = row.action != ListAction::eraseHistory || row.listHoldsItems;
        // When the board has to be empty, the pinned items go on the second pinboard. They then
        // survive the deletion of the first, as the row expects.
        SnippetList& pinnedHome = boardHoldsItems ? static_cast<SnippetList&>(*board) : *other;
        shared->addToList(pinnedHome);
        pinnedOnly->addToList(pinnedHome);
        if (historyHoldsItems) {
            shared->addToList(history());
            historyOnly->addToList(history());
        } else {
            // Gives the item a home outside the empty history, so that it is on a list and stays
            // stored.
            historyOnly->addToList(*other);
        }
        ASSERT_TRUE(saveIfNeeded(view()));

        ListCollectionViewModel model;
        std::vector<ConfirmationInfo> alerts;
        // Only records the alert. The answer is given further down, which leaves room to check
        // that nothing has happened in between.
        auto present = [&](const ConfirmationInfo& info) { alerts.push_back(info); };
        if (row.action == ListAction::deletePinboard)
            model.deletePinboard(*board, present);
        else
            model.eraseHistory(present);

        if (!row.alertTitle) {
            EXPECT_TRUE(alerts.empty());
        } else {
            // Stops the body before front() is used, which is undefined on an empty vector. It
            // also catches an alert shown twice.
            ASSERT_EQ(alerts.size(), 1u);
            const ConfirmationInfo& alert = alerts.front();
            EXPECT_EQ(alert.title, QString::fromUtf8(row.alertTitle));
            EXPECT_EQ(alert.text, QString::fromUtf8(row.alertText));
            EXPECT_EQ(alert.confirm.title, QString::fromUtf8(row.confirmTitle));
            EXPECT_EQ(alert.cancel.title, QStringLiteral("Cancel"));
            // The title bar names the action; the question is the text.
            EXPECT_EQ(alert.windowTitle,
                row.action == ListAction::deletePinboard ? QStringLiteral("Delete Pinboard") : QStringLiteral("Erase History"));
            EXPECT_TRUE(isStored(board)) << "nothing happens before the answer";
            EXPECT_EQ(history().itemCount(), historyHoldsItems ? 2u : 0u);
            // The alert carries its own actions, so answering is a matter of calling one of them;
            // the view model is not asked again.
            if (row.answer == Answer::confirm)
                alert.confirm.action();
            else
                alert.cancel.action();
        }

        // Holds for all rows: a deletion has been saved, and a cancelled or unasked action has
        // left nothing behind.
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(isStored(board), row.pinboardStored);
        EXPECT_EQ(isStored(shared), row.sharedStored);
        EXPECT_EQ(isStored(pinnedOnly), row.pinnedOnlyStored);
        EXPECT_EQ(isStored(historyOnly), row.historyOnlyStored);
        EXPECT_EQ(history().itemCount(), row.historyCount);
        // The second pinboard must survive all rows, also those in which it holds the items.
        EXPECT_TRUE(isStored(other));
        if (row.answer == Answer::confirm && row.action == ListAction::eraseHistory) {
            EXPECT_TRUE(isOn(shared, *board)) << "a pinned item stays on its pinboard";
        }
        EXPECT_EQ(storedCount("Pinboard"), row.pinboardStored ? 2u : 1u);
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ListConfirmationTest, testing::ValuesIn(kConfirmationCases),
    RowName());

TEST_F(ListCollectionViewModelTest, AnAlertAnsweredAfterTheViewModelHasGoneStillDeletes)
{
    withStore([&] {
        Pinboard* board = pinboard("Work");
        text("item")->addToList(*board);
        ASSERT_TRUE(saveIfNeeded(view()));
        // Lives outside the inner block, so the copied alert outlasts the view model that made it.
        std::optional<ConfirmationInfo> alert;
        {
            // The model is destroyed at the end of this block, before the answer is given. The
            // confirm action must therefore bring along what it needs and not reach back into the
            // model.
            ListCollectionViewModel model;
            model.deletePinboard(*board, [&](const ConfirmationInfo& info) { alert = info; });
        }
        ASSERT_TRUE(alert);
        // Has to do the full work without the model: delete the pinboard and save, so that no
        // pinboard record is left.
        alert->confirm.action();
        EXPECT_FALSE(isStored(board));
        EXPECT_EQ(storedCount("Pinboard"), 0u);
    });
}

// -- rename, recolour --

struct RenameCase {
    const char* name;
    bool renamesHistory;
    const char* newName;
    const char* expected;
};

// The history can be renamed like a pinboard. An empty name is not stored as such but replaced by
// "Untitled".
const RenameCase kRenameCases[] = {
    { "pinboard", false, "Work notes", "Work notes" },
    { "empty_name_becomes_untitled", false, "", "Untitled" },
    { "history", true, "Everything", "Everything" },
};

class ListRenameTest
    : public ListCollectionViewModelTest
    , public testing::WithParamInterface<RenameCase> { };

TEST_P(ListRenameTest, WritesTheNameAndSaves)
{
    withStore([&] {
        Pinboard* board = savedPinboards({ "Work" }).front();
        SnippetList& list = GetParam().renamesHistory ? static_cast<SnippetList&>(history()) : *board;
        ListCollectionViewModel model;
        // The same call serves both kinds of list, which is why the target is taken as the common
        // base type. It saves by itself.
        model.updateList(QString::fromUtf8(GetParam().newName), list);
        EXPECT_EQ(list.name(), QString::fromUtf8(GetParam().expected));
        EXPECT_FALSE(view().hasChanges());
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ListRenameTest, testing::ValuesIn(kRenameCases),
    RowName());

TEST_F(ListCollectionViewModelTest, RecolouringWritesOnlyANewColourAndKeepsTheName)
{
    withStore([&] {
        Pinboard* board = savedPinboards({ "Work" }).front();
        // Set and saved before the model exists, so this colour is part of the first reload and
        // does not count as a change later.
        board->setColor(QColor(0x11, 0x22, 0x33));
        ASSERT_TRUE(saveIfNeeded(view()));
        ListCollectionViewModel model;
        std::vector<CollectionChange> changes;
        Platform::AnyCancellable subscription
            = model.lists()->changesetPublisher().sink([&](const CollectionChange& change) { changes.push_back(change); });
        // Subscribing delivers the first reload at once. The counts below therefore start from 1
        // and not from 0.
        ASSERT_EQ(changes.size(), 1u) << "the first reload";

        // An equal colour is not written, so no change reaches the subscriber. Writing it anyway
        // would reload the lists for nothing.
        model.updatePinboard(QColor(0x11, 0x22, 0x33), *board);
        EXPECT_EQ(changes.size(), 1u) << "the current colour changes nothing";

        model.updatePinboard(QColor(0xaa, 0xbb, 0xcc), *board);
        EXPECT_EQ(board->color(), QColor(0xaa, 0xbb, 0xcc));
        EXPECT_EQ(board->name(), QStringLiteral("Work"));
        EXPECT_FALSE(view().hasChanges());
        // One new colour gives exactly one further change, from 1 to 2.
        EXPECT_EQ(changes.size(), 2u);
    });
}

// -- move --

struct MoveCase {
    const char* name;
    // Of the lists [history, a, b, c]; 4 is past the end.
    std::size_t from;
    // The gap to insert into, counted before the list is taken out. Values past the end mean the
    // end.
    std::size_t destination;
    std::vector<const char*> expected;
};

// To move a from 1 one step right, the destination is 3: that is the gap before c, and once a is
// taken out it lands at 2, giving history, b, a, c. Destination 2 would be the gap directly behind
// a and move nothing. The history has no fixed place: lists can go before it, and it can move to
// the end itself.
const MoveCase kMoveCases[] = {
    { "behind_the_last", 1, 4, { "history", "b", "c", "a" } },
    { "one_step_right_needs_plus_two", 1, 3, { "history", "b", "a", "c" } },
    { "to_the_front", 3, 0, { "c", "history", "a", "b" } },
    { "onto_itself", 2, 2, { "history", "a", "b", "c" } },
    { "far_past_the_end", 0, 99, { "a", "b", "c", "history" } },
};

class ListMoveTest
    : public ListCollectionViewModelTest
    , public testing::WithParamInterface<MoveCase> { };

TEST_P(ListMoveTest, MovesWithOffsetSemanticsAndRenumbers)
{
    withStore([&] {
        history().setName("history");
        ASSERT_TRUE(saveIfNeeded(view()));
        savedPinboards({ "a", "b", "c" });
        ListCollectionViewModel model;
        // Fetched once and read again after the move, so the test also shows that a collection
        // already handed out follows the new order.
        auto lists = model.lists();
        ASSERT_THAT(namesOf(*lists), ElementsAre("history", "a", "b", "c"));

        model.moveList(*(*lists)[static_cast<std::int64_t>(GetParam().from)], GetParam().destination);

        std::vector<QString> expected;
        for (const char* name : GetParam().expected)
            expected.push_back(QString::fromUtf8(name));
        EXPECT_THAT(namesOf(*lists), ElementsAreArray(expected));
        // The stored numbers must match the places in the collection, counted from 0 with the
        // history included.
        for (std::int64_t position = 0; position < lists->count(); ++position)
            EXPECT_EQ((*lists)[position]->displayOrder(), position);
        EXPECT_FALSE(view().hasChanges());
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ListMoveTest, testing::ValuesIn(kMoveCases),
    RowName());

TEST_F(ListCollectionViewModelTest, MovingAListThatIsNotStoredChangesNothing)
{
    withStore([&] {
        history().setName("history");
        std::vector<Pinboard*> boards = savedPinboards({ "a", "gone" });
        // Deleted and saved before the view model is made, so the model's lists never contain this
        // pinboard, while the test still holds the pointer to pass in.
        view().deleteObject(*boards[1]);
        ASSERT_TRUE(saveIfNeeded(view()));
        ListCollectionViewModel model;

        model.moveList(*boards[1], 0);
        EXPECT_THAT(namesOf(*model.lists()), ElementsAre("history", "a"));
        // Destination 0 would have pushed the history to 1 if the deleted pinboard had been let
        // in.
        EXPECT_EQ(history().displayOrder(), 0);
        EXPECT_FALSE(view().hasChanges());
    });
}

// -- create --

TEST_F(ListCollectionViewModelTest, CreatingTwiceWithOneNameMakesTwoPinboardsBehindTheOthers)
{
    withStore([&] {
        ListCollectionViewModel model;
        Pinboard* first = model.createPinboard("Untitled", QColor(Qt::red));
        Pinboard* second = model.createPinboard("Untitled", QColor(Qt::blue));
        ASSERT_TRUE(first && second);
        // Names need not be unique; the identifier is what tells two pinboards apart.
        EXPECT_NE(first->identifier(), second->identifier());
        // Accepts the hyphenated UUID form in capital letters only, without braces. An identifier
        // in small letters would fail.
        const QRegularExpression canonicalUuid("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
        EXPECT_TRUE(canonicalUuid.match(first->identifier()).hasMatch()) << first->identifier().toStdString();
        EXPECT_EQ(first->color(), QColor(Qt::red));
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 2u);
        auto lists = model.lists();
        // The history and the two new pinboards. New ones go to the end, so the first created is
        // at 1 and the second at 2.
        ASSERT_EQ(lists->count(), 3);
        EXPECT_EQ((*lists)[1], first);
        EXPECT_EQ((*lists)[2], second);
    });
}

// -- change forwarding --

class ObservedListCollectionViewModel final : public ListCollectionViewModel {
public:
    // The counter has its initial 0 before the constructor body runs, so the first reload, which
    // arrives during this call, is already counted.
    ObservedListCollectionViewModel() { forwardListChanges([this] { ++willChangeCount; }); }
    int willChangeCount = 0;
};

TEST_F(ListCollectionViewModelTest, AnExtensionCanHearOfEveryChangeOfTheLists)
{
    withStore([&] {
        ObservedListCollectionViewModel model;
        EXPECT_EQ(model.willChangeCount, 1) << "the first reload";
        model.createPinboard("new", QColor(Qt::green));
        // Creating sets a name and a colour and saves, yet the subclass hears of it once.
        EXPECT_EQ(model.willChangeCount, 2);
    });
}

} // namespace
} // namespace TolvanCore
