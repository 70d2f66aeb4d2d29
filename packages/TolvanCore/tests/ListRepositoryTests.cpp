#include <TolvanCore/ListRepository.h>

#include <TolvanCore/ColorPacking.h>
#include <TolvanCore/ItemRepository.h>

#include "CapturingLogSink.h"
#include "RepositoryTestStore.h"

#include <gmock/gmock.h>

#include <QRegularExpression>

namespace TolvanCore {
namespace {

using testing::ElementsAre;
using testing::UnorderedElementsAre;

class ListRepositoryTest : public RepositoryTesting::RepositoryTest {
protected:
    std::vector<SnippetList*> listsInOrder()
    {
        auto fetched = Fetchable<SnippetList>::fetchResult(view());
        EXPECT_TRUE(fetched);
        return fetched ? *fetched : std::vector<SnippetList*> {};
    }

    static std::vector<qint64> positionsOf(const std::vector<SnippetList*>& lists)
    {
        std::vector<qint64> positions;
        for (SnippetList* list : lists)
            positions.push_back(list->displayOrder());
        return positions;
    }

    ListRepository repository;
    ItemRepository items;
};

TEST_F(ListRepositoryTest, CreatingAPinboardPutsItLastWithAFreshIdentifierAndSaves)
{
    withStore([&] {
        ASSERT_EQ(history().displayOrder(), 0);
        Pinboard* a = pinboard("A");
        Pinboard* b = pinboard("B");
        ASSERT_TRUE(saveIfNeeded(view()));
        ASSERT_EQ(a->displayOrder(), 1);
        ASSERT_EQ(b->displayOrder(), 2);

        Pinboard* created = repository.createPinboard(QStringLiteral("New"), QColor(98, 169, 245));
        Pinboard* another = repository.createPinboard(QStringLiteral("New"), QColor(98, 169, 245));

        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->displayOrder(), 3);
        EXPECT_EQ(another->displayOrder(), 4);
        EXPECT_EQ(created->name(), QStringLiteral("New"));
        EXPECT_EQ(created->color(), QColor(98, 169, 245));
        static const QRegularExpression upperCaseUuid(
            QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
        EXPECT_TRUE(upperCaseUuid.match(created->identifier()).hasMatch()) << created->identifier().toStdString();
        EXPECT_NE(created->identifier(), another->identifier());
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 4u);
    });
}

// A pinboard whose save was rolled back is detached from the context: the
// repository hands out nothing rather than an object that no longer exists,
// and logs which change was lost.
TEST_F(ListRepositoryTest, APinboardWhoseSaveFailsIsNotHandedOut)
{
    withStore([&] {
        refuseInserts("SnippetList");
        Platform::CapturingLogSink sink;

        Pinboard* created = repository.createPinboard(QStringLiteral("New"), QColor(98, 169, 245));

        EXPECT_EQ(created, nullptr);
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 0u);
        const auto entries = sink.entries();
        EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const auto& entry) {
            return entry.category == "ListRepository"
                && entry.message.starts_with("Creating a pinboard was not saved and is undone: object store error");
        }));
    });
}

struct RenameCase {
    const char* name;
    QString typed;
    QString expected;
};

const RenameCase kRenameCases[] = {
    { "empty_becomes_untitled", QString(), QStringLiteral("Untitled") },
    { "text_taken_as_is", QStringLiteral("Work"), QStringLiteral("Work") },
    { "blanks_taken_as_is", QStringLiteral("  "), QStringLiteral("  ") },
};

class ListRepositoryRenameTest : public ListRepositoryTest, public testing::WithParamInterface<RenameCase> {};

TEST_P(ListRepositoryRenameTest, RenamesAndSaves)
{
    withStore([&] {
        Pinboard* board = pinboard("Before");
        ASSERT_TRUE(saveIfNeeded(view()));

        repository.updateList(*board, [](ListRepository::ListUpdate& update) {
            EXPECT_EQ(update.name, QStringLiteral("Before"));
            update.name = GetParam().typed;
        });

        EXPECT_EQ(board->name(), GetParam().expected);
        EXPECT_FALSE(view().hasChanges());
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ListRepositoryRenameTest, testing::ValuesIn(kRenameCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ListRepositoryTest, UnchangedNameOrColourWritesNothing)
{
    withStore([&] {
        Pinboard* board = pinboard("Board");
        board->setColor(QColor(240, 85, 77));
        ASSERT_TRUE(saveIfNeeded(view()));
        int saves = 0;
        auto observation = view().observeWillSave([&] { ++saves; });

        repository.updateList(*board, [](ListRepository::ListUpdate& update) { update.name = QStringLiteral("Board"); });
        repository.updatePinboard(*board, [](ListRepository::PinboardUpdate& update) {
            EXPECT_EQ(update.name, QStringLiteral("Board"));
            EXPECT_EQ(update.color, QColor(240, 85, 77));
            update.color = QColor(240, 85, 77);
        });
        repository.updatePinboard(*board, [](ListRepository::PinboardUpdate&) { });

        EXPECT_EQ(saves, 0);
    });
}

TEST_F(ListRepositoryTest, RecolouringChangesOnlyTheColourAndSaves)
{
    withStore([&] {
        Pinboard* board = pinboard("Board");
        board->setColor(QColor(240, 85, 77));
        ASSERT_TRUE(saveIfNeeded(view()));
        int saves = 0;
        auto observation = view().observeWillSave([&] { ++saves; });

        repository.updatePinboard(*board, [](ListRepository::PinboardUpdate& update) { update.color = QColor(82, 204, 100); });

        EXPECT_EQ(saves, 1);
        EXPECT_EQ(board->color(), QColor(82, 204, 100));
        EXPECT_EQ(board->name(), QStringLiteral("Board"));
        EXPECT_FALSE(view().hasChanges());
    });
}

struct MoveCase {
    const char* name;
    std::size_t from;
    std::size_t destination;
    std::vector<int> expected; // indices into history, A, B
};

const MoveCase kMoveCases[] = {
    { "first_to_offset_2", 0, 2, { 1, 0, 2 } },
    { "last_to_offset_0", 2, 0, { 2, 0, 1 } },
    { "first_to_the_end", 0, 3, { 1, 2, 0 } },
    { "to_its_own_offset", 1, 1, { 0, 1, 2 } },
    { "to_the_offset_after_it", 1, 2, { 0, 1, 2 } },
};

class ListRepositoryMoveTest : public ListRepositoryTest, public testing::WithParamInterface<MoveCase> {};

TEST_P(ListRepositoryMoveTest, MovesBeforeTheListAtTheDestinationAndRenumbersEveryList)
{
    withStore([&] {
        Pinboard* a = pinboard("A");
        Pinboard* b = pinboard("B");
        // Gaps, so a renumbering that skips lists whose place did not change shows.
        a->setDisplayOrder(5);
        b->setDisplayOrder(9);
        ASSERT_TRUE(saveIfNeeded(view()));
        const std::vector<SnippetList*> lists { &history(), a, b };
        ASSERT_EQ(listsInOrder(), lists);

        repository.moveList(*lists[GetParam().from], GetParam().destination);

        std::vector<SnippetList*> expected;
        for (int index : GetParam().expected)
            expected.push_back(lists[static_cast<std::size_t>(index)]);
        const auto ordered = listsInOrder();
        EXPECT_EQ(ordered, expected);
        EXPECT_THAT(positionsOf(ordered), ElementsAre(0, 1, 2));
        EXPECT_FALSE(view().hasChanges());
    });
}

INSTANTIATE_TEST_SUITE_P(Cases, ListRepositoryMoveTest, testing::ValuesIn(kMoveCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ListRepositoryTest, MovingAListThatIsNotStoredChangesAndSavesNothing)
{
    withStore([&] {
        Pinboard* a = pinboard("A");
        Pinboard* gone = pinboard("Gone");
        ASSERT_TRUE(saveIfNeeded(view()));
        view().deleteObject(*gone);
        int saves = 0;
        auto observation = view().observeWillSave([&] { ++saves; });

        repository.moveList(*gone, 0);

        EXPECT_EQ(saves, 0);
        EXPECT_EQ(history().displayOrder(), 0);
        EXPECT_EQ(a->displayOrder(), 1);
    });
}

TEST_F(ListRepositoryTest, DeletingAPinboardKeepsItsHistoryItemsAndDeletesTheOthers)
{
    withStore([&] {
        Pinboard* board = pinboard("Board");
        Pinboard* other = pinboard("Other");
        TextSnippet* inHistory = text("in history");
        TextSnippet* onlyHere = text("only here");
        TextSnippet* elsewhere = text("elsewhere");
        items.addItemsToHistory({ inHistory }, history());
        items.addItemsToPinboard({ inHistory, onlyHere }, *board);
        items.addItemsToPinboard({ elsewhere }, *other);
        ASSERT_TRUE(saveIfNeeded(view()));

        repository.deleteList(*board);

        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 1u);
        EXPECT_EQ(repository.listWithIdentifier(board->identifier()), nullptr);
        EXPECT_THAT(itemsOf(history()), ElementsAre(inHistory));
        EXPECT_EQ(inHistory->pinboard(), nullptr);
        EXPECT_THAT(itemsOf(*other), ElementsAre(elsewhere));
        EXPECT_EQ(storedCount("TextSnippet"), 2u) << "only the item on no other list is deleted";
    });
}

TEST_F(ListRepositoryTest, DeletingAnEmptyPinboardIsSaved)
{
    withStore([&] {
        pinboard("Empty");
        ASSERT_TRUE(saveIfNeeded(view()));
        Pinboard* board = Fetchable<Pinboard>::fetchFirst(view());
        ASSERT_NE(board, nullptr);

        repository.deleteList(*board);

        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 0u);
    });
}

TEST_F(ListRepositoryTest, TheHistoryIsNeverDeleted)
{
    withStore([&] {
        TextSnippet* item = text("item");
        items.addItemsToHistory({ item }, history());
        ASSERT_TRUE(saveIfNeeded(view()));

        repository.deleteList(history());

        EXPECT_EQ(storedCount("PasteboardHistory"), 1u);
        EXPECT_THAT(itemsOf(history()), ElementsAre(item));
    });
}

TEST_F(ListRepositoryTest, ErasingTheHistoryKeepsPinnedItemsOnTheirPinboards)
{
    withStore([&] {
        Pinboard* board = pinboard("Board");
        TextSnippet* pinned = text("pinned");
        TextSnippet* loose = text("loose");
        TextSnippet* pinnedOnly = text("pinned only");
        items.addItemsToHistory({ pinned, loose }, history());
        items.addItemsToPinboard({ pinned, pinnedOnly }, *board);
        ASSERT_TRUE(saveIfNeeded(view()));

        repository.removeAllItems();

        EXPECT_FALSE(view().hasChanges());
        EXPECT_TRUE(itemsOf(history()).empty());
        EXPECT_EQ(storedCount("PasteboardHistory"), 1u);
        EXPECT_THAT(itemsOf(*board), UnorderedElementsAre(pinned, pinnedOnly));
        EXPECT_EQ(storedCount("TextSnippet"), 2u);
        EXPECT_EQ(storedCount("Pinboard"), 1u);
    });
}

TEST_F(ListRepositoryTest, DeletingIsUndoneAndTheUndoIsSaved)
{
    withStore([&] {
        Pinboard* board = pinboard("Board");
        TextSnippet* item = text("item");
        items.addItemsToPinboard({ item }, *board);
        ASSERT_TRUE(saveIfNeeded(view()));
        undoManager().removeAllActions();

        action([&] { repository.deleteList(*board); });
        ASSERT_EQ(storedCount("Pinboard"), 0u);
        ASSERT_TRUE(undoManager().canUndo());

        undoManager().undo();
        EXPECT_FALSE(view().hasChanges());
        EXPECT_EQ(storedCount("Pinboard"), 1u);
        EXPECT_EQ(storedCount("TextSnippet"), 1u);
    });
}

TEST_F(ListRepositoryTest, FindsListsByIdentifier)
{
    withStore([&] {
        Pinboard* board = pinboard("Board");
        ASSERT_TRUE(saveIfNeeded(view()));

        EXPECT_EQ(repository.listWithIdentifier(QStringLiteral("sharedPasteboardHistory")), &history());
        EXPECT_EQ(repository.listWithIdentifier(board->identifier()), board);
        EXPECT_EQ(repository.listWithIdentifier(QStringLiteral("no such list")), nullptr);
        EXPECT_EQ(repository.listWithIdentifier(QString()), nullptr);
    });
}

TEST_F(ListRepositoryTest, ObservesTheListsAndThePinboardsInListOrder)
{
    withStore([&] {
        Pinboard* a = pinboard("A");
        Pinboard* b = pinboard("B");
        ASSERT_TRUE(saveIfNeeded(view()));
        repository.moveList(*b, 0);

        auto lists = repository.lists();
        auto pinboards = repository.pinboards();
        ASSERT_EQ(lists->numberOfElements(), 3);
        EXPECT_EQ(lists->elementAtIndex(0), b);
        EXPECT_EQ(lists->elementAtIndex(1), &history());
        EXPECT_EQ(lists->elementAtIndex(2), a);
        ASSERT_EQ(pinboards->numberOfElements(), 2);
        EXPECT_EQ(pinboards->elementAtIndex(0), b);
        EXPECT_EQ(pinboards->elementAtIndex(1), a);
        lists.reset();
        pinboards.reset();
    });
}

} // namespace
} // namespace TolvanCore
