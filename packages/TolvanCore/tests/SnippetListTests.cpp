/*
 * Checks how lists take and keep their display positions, how a pinboard orders and counts its
 * items, and which colours it can have. A new list has its position as soon as it is inserted,
 * while clashing positions are put right by a save, so the tests on clashes read positions only
 * after save(). newPinboard() leaves its object unsaved in the fixture's context. The counting
 * test fills the store through a background context, so that the fixture's own context holds none
 * of those items yet.
 */
#include <TolvanCore/SnippetList.h>

#include <TolvanCore/PasteboardHistory.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

class SnippetListTest : public ModelTesting::ModelTest {
protected:
    Pinboard* newPinboard() { return context().insertNewObject<Pinboard>(Pinboard::kEntityName); }
};

TEST_F(SnippetListTest, PositionsFollowTheHighestInUse)
{
    Pinboard* first = newPinboard();
    EXPECT_EQ(first->displayOrder(), 0);
    Pinboard* second = newPinboard();
    EXPECT_EQ(second->displayOrder(), 1);
    save();
    // A history and a pinboard are different kinds but draw from one sequence, so with 0 and 1
    // taken by pinboards the history gets 2 rather than starting again at 0.
    auto* history = context().insertNewObject<PasteboardHistory>(PasteboardHistory::kEntityName);
    EXPECT_EQ(history->displayOrder(), 2);
}

TEST_F(SnippetListTest, ANewListGoesBehindAGap)
{
    newPinboard();
    // The positions in use become 0 and 5. The next one is the highest plus one, so 6, and the
    // free places 1 to 4 are not filled.
    newPinboard()->setDisplayOrder(5);
    save();
    EXPECT_EQ(newPinboard()->displayOrder(), 6);
}

TEST_F(SnippetListTest, ASavedDuplicateMovesBehindAllOthers)
{
    Pinboard* a = newPinboard();
    Pinboard* b = newPinboard();
    Pinboard* c = newPinboard();
    a->setDisplayOrder(3);
    b->setDisplayOrder(3);
    c->setDisplayOrder(7);
    save();
    // Both were saved, so the first repaired moves to 8; the other is then alone at 3.
    std::vector<qint64> positions { a->displayOrder(), b->displayOrder(), c->displayOrder() };
    std::sort(positions.begin(), positions.end());
    EXPECT_EQ(positions, (std::vector<qint64> { 3, 7, 8 }));
}

TEST_F(SnippetListTest, PositionsStayUniqueOverManySaves)
{
    std::vector<Pinboard*> boards;
    for (int round = 0; round < 4; ++round) {
        boards.push_back(newPinboard());
        boards.push_back(newPinboard());
        // Position 0 already belongs to the first board, so from the first round on each save has
        // a clash to repair, with earlier repairs already stored.
        boards.back()->setDisplayOrder(0); // as a sync might
        save();
    }
    std::vector<qint64> positions;
    for (Pinboard* board : boards)
        positions.push_back(board->displayOrder());
    std::sort(positions.begin(), positions.end());
    // After sorting, equal positions stand side by side, so finding no equal neighbours means that
    // all eight are different.
    EXPECT_EQ(std::adjacent_find(positions.begin(), positions.end()), positions.end())
        << testing::PrintToString(positions);
}

TEST_F(SnippetListTest, APinboardListsItsItemsByPinboardPosition)
{
    Pinboard* board = newPinboard();
    std::vector<TextSnippet*> items;
    for (int position : { 2, 0, 1 }) {
        TextSnippet* item = TextSnippet::make(QString::number(position), context());
        ASSERT_NE(item, nullptr);
        item->setDisplayOrderInPinboard(position);
        // For positions 2, 0 and 1 the offset is also 2, 0 and 1 seconds, so a higher position is
        // newer. A newest-first order would give 2, 1, 0 and fail the check below.
        item->setTimestamp(Platform::toTimestamp(std::chrono::system_clock::now()) + std::chrono::seconds(position * 7 % 3));
        item->addToList(*board);
    }
    // This item is in no list, so a fetch that forgot to filter by pinboard would return four
    // items instead of three.
    TextSnippet* outside = TextSnippet::make(QStringLiteral("outside"), context());
    ASSERT_NE(outside, nullptr);
    save();
    auto fetched = context().fetch(board->snippetsFetchRequest());
    ASSERT_TRUE(fetched);
    ASSERT_EQ(fetched->size(), 3u);
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_EQ(dynamic_cast<Snippet*>((*fetched)[index])->displayOrderInPinboard(), qint64(index));
    EXPECT_EQ(board->itemCount(), 3u);
}

// The count comes from the store: a long list's items stay unmade, and
// unsaved additions count.
TEST_F(SnippetListTest, CountingAListMakesNoObjectForItsItems)
{
    auto background = m_container->newBackgroundContext();
    ASSERT_TRUE(background);
    // Only the IDs leave the background context; the objects themselves belong to it and must not
    // be used from the other one.
    Platform::ObjectID boardID;
    std::vector<Platform::ObjectID> itemIDs;
    (*background)->performAndWait([&] {
        auto* board = (*background)->insertNewObject<Pinboard>(Pinboard::kEntityName);
        for (int index = 0; index < 30; ++index) {
            TextSnippet* item = TextSnippet::make(QStringLiteral("pinned %1").arg(index), **background);
            ASSERT_NE(item, nullptr);
            item->addToList(*board);
        }
        ASSERT_TRUE((*background)->save());
        boardID = board->objectID();
        for (Snippet* item : board->snippets())
            itemIDs.push_back(item->objectID());
    });
    auto* board = dynamic_cast<Pinboard*>(context().objectWithID(boardID));
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->itemCount(), 30u);
    // Checked after itemCount(), since a count that loaded the items would have registered them in
    // this context.
    EXPECT_TRUE(std::none_of(itemIDs.begin(), itemIDs.end(), [&](const Platform::ObjectID& id) { return context().registeredObject(id); }));
    TextSnippet* added = TextSnippet::make(QStringLiteral("unsaved"), context());
    ASSERT_NE(added, nullptr);
    added->addToList(*board);
    // 30 stored items and one that exists only in this context, with no save between.
    EXPECT_EQ(board->itemCount(), 31u);
    // This resets the smart pointer held in the result, giving up the context; it is not the
    // context's own reset().
    background->reset();
}

TEST_F(SnippetListTest, ANewPinboardIsEmptyAndBlack)
{
    Pinboard* board = newPinboard();
    EXPECT_TRUE(board->isEmpty());
    EXPECT_EQ(board->itemCount(), 0u);
    EXPECT_EQ(board->color(), QColor(Qt::black));
}

TEST(PinboardPaletteTest, RandomColoursComeFromThePalette)
{
    ASSERT_EQ(Pinboard::palette().size(), 8u);
    EXPECT_EQ(Pinboard::palette().front(), QColor(0xF0, 0x55, 0x4D));
    // One draw would show little about a random choice, so many are checked against the palette.
    for (int draw = 0; draw < 200; ++draw) {
        const QColor colour = Pinboard::randomColor();
        EXPECT_NE(std::find(Pinboard::palette().begin(), Pinboard::palette().end(), colour), Pinboard::palette().end());
    }
}

} // namespace
} // namespace TolvanCore
