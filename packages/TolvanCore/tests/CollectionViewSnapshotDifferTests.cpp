#include <TolvanCore/CollectionViewSnapshotDiffer.h>

#include <TolvanUI/CollectionViewIndexMapping.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace TolvanCore;

namespace TolvanCore {
void PrintTo(const CollectionViewSnapshotUpdate& update, std::ostream* out)
{
    if (update.kind == CollectionViewSnapshotUpdate::Kind::reloadData) {
        *out << "reloadData";
        return;
    }
    const TolvanUI::CollectionViewTransaction& transaction = update.transaction;
    auto list = [out](const char* name, const std::set<int>& indexes) {
        *out << name << " [";
        for (int index : indexes)
            *out << ' ' << index;
        *out << " ] ";
    };
    list("deletions", transaction.deletions);
    list("insertions", transaction.insertions);
    *out << "moves [";
    for (const auto& move : transaction.moves)
        *out << ' ' << move.from << "->" << move.to;
    *out << " ] ";
    list("updates", transaction.updates);
}
} // namespace TolvanCore

namespace {

using Differ = CollectionViewSnapshotDiffer<char>;
using Kind = CollectionViewSnapshotUpdate::Kind;
using Move = TolvanUI::CollectionViewTransaction::Move;

CollectionSnapshot<char> snapshotOf(const std::string& items, const std::string& reloaded = {})
{
    CollectionSnapshot<char> snapshot;
    snapshot.appendSection(QStringLiteral("0"));
    snapshot.appendItems(std::vector<char>(items.begin(), items.end()));
    snapshot.reloadItems(std::vector<char>(reloaded.begin(), reloaded.end()));
    return snapshot;
}

TEST(CollectionViewSnapshotDiffer, TheFirstSnapshotReloadsAndTheNextMakesABatch)
{
    Differ differ;
    EXPECT_EQ(differ.update(snapshotOf("abc")).kind, Kind::reloadData);
    EXPECT_EQ(differ.shownIdentifiers(), std::vector<char>({ 'a', 'b', 'c' }));

    const CollectionViewSnapshotUpdate next = differ.update(snapshotOf("xabc"));
    EXPECT_EQ(next.kind, Kind::batch);
    EXPECT_EQ(next.transaction.insertions, std::set<int>({ 0 }));

    differ.reset();
    EXPECT_EQ(differ.update(snapshotOf("xabc")).kind, Kind::reloadData) << "after a reset";
}

TEST(CollectionViewSnapshotDiffer, ReadsEverySectionInOrder)
{
    Differ differ;
    (void)differ.update(snapshotOf("ab"));
    CollectionSnapshot<char> snapshot = snapshotOf("b");
    snapshot.appendSection(QStringLiteral("1"));
    snapshot.appendItems({ 'a' });
    const CollectionViewSnapshotUpdate update = differ.update(snapshot);
    EXPECT_EQ(update.transaction.moves.size(), 1u);
    EXPECT_EQ(differ.shownIdentifiers(), std::vector<char>({ 'b', 'a' }));
}

struct Case {
    const char* name;
    std::string before;
    std::string after;
    std::string reloaded;
    CollectionViewSnapshotUpdate expected;
};

CollectionViewSnapshotUpdate batch(TolvanUI::CollectionViewTransaction transaction)
{
    return { Kind::batch, std::move(transaction) };
}

const Case kCases[] = {
    { "same_items_make_an_empty_batch", "abc", "abc", "", batch({}) },
    { "insertion_at_the_top", "abc", "xabc", "", batch({ {}, { 0 }, {}, {} }) },
    { "deletions", "abcd", "ad", "", batch({ { 1, 2 }, {}, {}, {} }) },
    { "one_item_to_the_end_is_one_move", "abcd", "acdb", "", batch({ {}, {}, { Move { 1, 3 } }, {} }) },
    { "deletion_insertion_and_move", "abcde", "dacxe", "", batch({ { 1 }, { 3 }, { Move { 3, 0 } }, {} }) },
    { "reloaded_item_is_an_update_at_its_old_index", "abc", "xabc", "b", batch({ {}, { 0 }, {}, { 1 } }) },
    { "reloaded_moved_item_is_an_update_at_its_source", "abc", "cab", "c", batch({ {}, {}, { Move { 2, 0 } }, { 2 } }) },
    { "reloaded_deleted_item_gets_no_update", "ab", "a", "b", batch({ { 1 }, {}, {}, {} }) },
    { "reloaded_inserted_item_gets_no_update", "a", "ax", "x", batch({ {}, { 1 }, {}, {} }) },
    { "everything_replaced", "ab", "xy", "", batch({ { 0, 1 }, { 0, 1 }, {}, {} }) },
    // Only the changed stretch is compared: a repeat of an unchanged
    // identifier is a new cell, and the strip still shows what the list holds.
    { "a_repeat_of_an_unchanged_identifier_is_an_insertion", "ab", "abb", "", batch({ {}, { 2 }, {}, {} }) },
    { "an_identifier_given_twice_in_the_middle_reloads", "abcd", "adbbc", "", {} },
};

class CollectionViewSnapshotDiffTest : public testing::TestWithParam<Case> {};

TEST_P(CollectionViewSnapshotDiffTest, MakesTheBatch)
{
    const Case& test = GetParam();
    Differ differ;
    (void)differ.update(snapshotOf(test.before));
    EXPECT_EQ(differ.update(snapshotOf(test.after, test.reloaded)), test.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CollectionViewSnapshotDiffTest, testing::ValuesIn(kCases),
    [](const auto& row) { return std::string(row.param.name); });

// Random lists of distinct identifiers: the batch, read through the strip's
// index mapping, must rebuild the new list, and every reloaded survivor must
// be an update at its old index.
TEST(CollectionViewSnapshotDiffRandom, EveryBatchRebuildsTheNewList)
{
    std::mt19937 random(1217);
    for (int round = 0; round < 1000; ++round) {
        std::vector<int> before;
        for (int label = 0, count = static_cast<int>(random() % 30); label < count; ++label)
            before.push_back(label);
        std::vector<int> after;
        for (int label : before) {
            if (random() % 5 != 0)
                after.push_back(label);
        }
        for (int moves = static_cast<int>(random() % 4); moves > 0 && !after.empty(); --moves) {
            const int label = after[random() % after.size()];
            after.erase(std::find(after.begin(), after.end(), label));
            after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), label);
        }
        for (int label = 100, count = static_cast<int>(random() % 4); count > 0; --count, ++label)
            after.insert(after.begin() + static_cast<long>(random() % (after.size() + 1)), label);
        std::vector<int> reloaded;
        for (int label = 0; label < 30; ++label) {
            if (random() % 4 == 0)
                reloaded.push_back(label);
        }

        SCOPED_TRACE("round " + std::to_string(round));
        const CollectionViewSnapshotUpdate update
            = CollectionViewSnapshotDiffer<int>::updateBetween(before, after, reloaded);
        ASSERT_EQ(update.kind, Kind::batch);
        auto mapping = TolvanUI::CollectionViewIndexMapping::make(
            update.transaction, static_cast<int>(before.size()), static_cast<int>(after.size()));
        ASSERT_TRUE(mapping.hasValue()) << mapping.error().message;
        for (int index = 0; index < static_cast<int>(after.size()); ++index) {
            const std::optional<int> old = mapping->oldIndex(index);
            const int label = after[static_cast<std::size_t>(index)];
            ASSERT_EQ(old.has_value(), label < 100);
            if (old) {
                ASSERT_EQ(before[static_cast<std::size_t>(*old)], label);
            }
        }
        for (int index = 0; index < static_cast<int>(before.size()); ++index) {
            const int label = before[static_cast<std::size_t>(index)];
            const bool survives = std::find(after.begin(), after.end(), label) != after.end();
            const bool isReloaded = std::find(reloaded.begin(), reloaded.end(), label) != reloaded.end();
            ASSERT_EQ(update.transaction.updates.contains(index), survives && isReloaded) << "old " << index;
        }
    }
}

} // namespace
