/*
 * Checks the CollectionChange value type: how a Changeset orders its lists, when sanitize drops
 * updates or empties the whole batch, and how equality and the debug text behave. Rows give the
 * lists in the order deletions, insertions, moves, updates. Tables drive the sanitize and text
 * tests, with each row's name used as the test name.
 */
#include <TolvanCore/CollectionChange.h>

#include <gtest/gtest.h>

namespace {

using TolvanCore::CollectionChange;
using Changeset = CollectionChange::Changeset;
using Move = CollectionChange::Move;

struct SanitizeCase {
    const char* name;
    Changeset given;
    Changeset expected;
};

// Two moves from source 2 clash, so deletion 7, insertion 1 and update 0 go as well. A move from
// an inserted position also empties the batch, but a move from a deleted one stays. Updates on
// either end of a move are dropped one by one: with move 4 to 0, updates 1, 4, 7 become 1, 7.
// Without moves, deleting and inserting position 2 together is fine.
const SanitizeCase kSanitizeCases[] = {
    { "two_moves_leaving_one_position_empty_everything",
        Changeset({ 7 }, { 1 }, { { 2, 4 }, { 2, 6 } }, { 0 }), Changeset() },
    { "move_source_inserted_empties", Changeset({}, { 3 }, { { 3, 0 } }, {}), Changeset() },
    { "move_source_deleted_is_kept", Changeset({ 3 }, {}, { { 3, 0 } }, {}), Changeset({ 3 }, {}, { { 3, 0 } }, {}) },
    { "update_on_move_source_dropped", Changeset({}, {}, { { 4, 0 } }, { 1, 4, 7 }),
        Changeset({}, {}, { { 4, 0 } }, { 1, 7 }) },
    { "update_on_move_destination_dropped_rest_stays", Changeset({ 9 }, { 5 }, { { 4, 0 } }, { 0 }),
        Changeset({ 9 }, { 5 }, { { 4, 0 } }, {}) },
    { "without_moves_unchanged", Changeset({ 5, 2 }, { 0, 2 }, {}, { 1, 3 }), Changeset({ 5, 2 }, { 0, 2 }, {}, { 1, 3 }) },
    { "distinct_move_sources_kept", Changeset({}, { 9 }, { { 1, 3 }, { 2, 0 } }, { 5 }),
        Changeset({}, { 9 }, { { 1, 3 }, { 2, 0 } }, { 5 }) },
};

class SanitizeTest : public testing::TestWithParam<SanitizeCase> { };

TEST_P(SanitizeTest, MakesTheBatchSafeOrEmptiesIt)
{
    // A copy, because sanitize works in place and the parameter is const.
    Changeset changeset = GetParam().given;
    changeset.sanitize();
    EXPECT_EQ(changeset, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, SanitizeTest, testing::ValuesIn(kSanitizeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CollectionChangeTest, InitialiserSortsListsButKeepsMoveOrder)
{
    const Changeset changeset({ 1, 3, 2 }, { 4, 0 }, { { 5, 1 }, { 0, 2 } }, { 9, 8 });
    // Descending order lets deletions run one after another: removing 3 does not shift 2 or 1.
    // Insertions and updates are sorted ascending, while moves stay as given.
    EXPECT_EQ(changeset.deletions, (std::vector<std::int64_t> { 3, 2, 1 }));
    EXPECT_EQ(changeset.insertions, (std::vector<std::int64_t> { 0, 4 }));
    EXPECT_EQ(changeset.moves, (std::vector<Move> { { 5, 1 }, { 0, 2 } }));
    EXPECT_EQ(changeset.updates, (std::vector<std::int64_t> { 8, 9 }));
}

TEST(CollectionChangeTest, EqualityIsByValueAndOrder)
{
    EXPECT_EQ(CollectionChange::reload(), CollectionChange::reload());
    EXPECT_NE(CollectionChange::reload(), CollectionChange(Changeset()));
    EXPECT_EQ(CollectionChange(Changeset({ 1 }, {}, {}, {})), CollectionChange(Changeset({ 1 }, {}, {}, {})));

    Changeset descending;
    // Assigned directly to bypass the constructor, which would sort both lists to 2, 1 and make
    // them equal.
    descending.deletions = { 2, 1 };
    Changeset ascending;
    ascending.deletions = { 1, 2 };
    EXPECT_NE(descending, ascending);
    EXPECT_NE(Changeset({}, {}, { { 1, 2 } }, {}), Changeset({}, {}, { { 2, 1 } }, {}));
}

struct DescriptionCase {
    const char* name;
    CollectionChange change;
    const char* expected;
};

// Empty lists leave out their label too, so an empty changeset prints bare parentheses. Numbers
// appear in stored order, which for deletions is descending.
const DescriptionCase kDescriptionCases[] = {
    { "reload", CollectionChange::reload(), ".reload" },
    { "empty_changeset", CollectionChange(Changeset()), ".changeset()" },
    { "all_but_insertions", CollectionChange(Changeset({ 5, 2 }, {}, { { 1, 3 } }, { 0 })),
        ".changeset(deletions: [5, 2], moves: [(1 \u2192 3)], updates: [0])" },
    { "moves_only_in_stored_order", CollectionChange(Changeset({}, {}, { { 0, 2 }, { 4, 1 } }, {})),
        ".changeset(moves: [(0 \u2192 2), (4 \u2192 1)])" },
    { "every_list", CollectionChange(Changeset({ 1 }, { 0, 3 }, { { 2, 1 } }, { 4 })),
        ".changeset(deletions: [1], insertions: [0, 3], moves: [(2 \u2192 1)], updates: [4])" },
};

class DescriptionTest : public testing::TestWithParam<DescriptionCase> { };

TEST_P(DescriptionTest, WritesTheFixedDebugText)
{
    EXPECT_EQ(GetParam().change.debugDescription(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, DescriptionTest, testing::ValuesIn(kDescriptionCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(CollectionChangeTest, ChangesetTextLeavesOutTheWrapper)
{
    EXPECT_EQ(Changeset({ 5, 2 }, {}, { { 1, 3 } }, { 0 }).debugDescription(),
        "deletions: [5, 2], moves: [(1 \u2192 3)], updates: [0]");
    EXPECT_EQ(Changeset().debugDescription(), "");
}

} // namespace
