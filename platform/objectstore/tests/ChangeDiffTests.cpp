#include <Platform/ChangeDiff.h>

#include <gmock/gmock.h>

#include <algorithm>
#include <optional>
#include <random>
#include <set>

namespace {

using Platform::ChangeDiff;
using testing::ElementsAre;
using Pair = std::pair<std::size_t, std::size_t>;

// Applies a diff the way a list view's batch update does and gives the new
// list; inserted places take the key the new list has there.
std::vector<int> apply(const std::vector<int>& before, const ChangeDiff& diff, const std::vector<int>& after)
{
    std::vector<std::optional<int>> places(after.size());
    std::set<std::size_t> leaving(diff.deletions.begin(), diff.deletions.end());
    for (std::size_t index : diff.insertions)
        places.at(index) = after.at(index);
    for (const auto& [from, to] : diff.moves) {
        leaving.insert(from);
        places.at(to) = before.at(from);
    }
    std::size_t next = 0;
    for (std::size_t index = 0; index < before.size(); ++index) {
        if (leaving.contains(index))
            continue;
        while (next < places.size() && places[next])
            ++next;
        if (next == places.size())
            return {}; // more survivors than room: a broken diff
        places[next++] = before[index];
    }
    std::vector<int> result;
    for (const auto& slot : places) {
        if (!slot)
            return {};
        result.push_back(*slot);
    }
    return result;
}

// Longest increasing subsequence by the quadratic textbook method.
std::size_t longestIncreasing(const std::vector<std::size_t>& values)
{
    std::vector<std::size_t> best(values.size(), 1);
    std::size_t longest = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            if (values[j] < values[i])
                best[i] = std::max(best[i], best[j] + 1);
        }
        longest = std::max(longest, best[i]);
    }
    return longest;
}

TEST(ChangeDiffTest, DescribesASmallMixedChange)
{
    const std::vector<int> before { 1, 2, 3, 4, 5 };
    const std::vector<int> after { 6, 3, 1, 5, 2 };
    const ChangeDiff diff = ChangeDiff::between(before, after, std::unordered_set<int> { 1, 5 });
    EXPECT_THAT(diff.deletions, ElementsAre(3u));
    EXPECT_THAT(diff.insertions, ElementsAre(0u));
    EXPECT_EQ(diff.moves.size(), 2u);
    EXPECT_EQ(apply(before, diff, after), after);
}

TEST(ChangeDiffTest, NothingChangedIsEmpty)
{
    const std::vector<int> same { 3, 1, 2 };
    EXPECT_TRUE(ChangeDiff::between(same, same).isEmpty());
    EXPECT_THAT(ChangeDiff::between(same, same, std::unordered_set<int> { 1 }).updates, ElementsAre(1u));
}

TEST(ChangeDiffTest, OneInsertionAtTheTopOfALongList)
{
    std::vector<int> before(100000);
    for (int index = 0; index < 100000; ++index)
        before[static_cast<std::size_t>(index)] = index;
    std::vector<int> after = before;
    after.insert(after.begin(), -1);
    const ChangeDiff diff = ChangeDiff::between(before, after);
    EXPECT_THAT(diff.insertions, ElementsAre(0u));
    EXPECT_TRUE(diff.deletions.empty());
    EXPECT_TRUE(diff.moves.empty());
}

// Random batches with fixed seeds: every diff must rebuild the new list,
// delete exactly what left, move as little as possible and report updates
// only for elements that stayed in place.
TEST(ChangeDiffTest, MatchesABruteForceComparisonOverRandomBatches)
{
    for (unsigned seed = 1; seed <= 500; ++seed) {
        std::mt19937 random(seed);
        const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
        std::vector<int> before;
        const int size = static_cast<int>(random() % 40);
        for (int index = 0; index < size; ++index)
            before.push_back(index);
        std::shuffle(before.begin(), before.end(), random);

        std::vector<int> after;
        for (int key : before) {
            if (!chance(20))
                after.push_back(key);
        }
        const int moves = static_cast<int>(random() % 6);
        for (int move = 0; move < moves && after.size() > 1; ++move) {
            const std::size_t from = random() % after.size();
            const int key = after[from];
            after.erase(after.begin() + static_cast<std::ptrdiff_t>(from));
            after.insert(after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1)), key);
        }
        const int inserts = static_cast<int>(random() % 6);
        for (int insert = 0; insert < inserts; ++insert)
            after.insert(after.begin() + static_cast<std::ptrdiff_t>(random() % (after.size() + 1)), 1000 + insert);
        std::unordered_set<int> changed;
        for (int key : after) {
            if (chance(25))
                changed.insert(key);
        }

        const ChangeDiff diff = ChangeDiff::between(before, after, changed);
        SCOPED_TRACE("seed " + std::to_string(seed));
        ASSERT_EQ(apply(before, diff, after), after);

        std::vector<std::size_t> expectedDeletions;
        for (std::size_t index = before.size(); index-- > 0;) {
            if (std::find(after.begin(), after.end(), before[index]) == after.end())
                expectedDeletions.push_back(index);
        }
        EXPECT_EQ(diff.deletions, expectedDeletions);
        EXPECT_TRUE(std::is_sorted(diff.insertions.begin(), diff.insertions.end()));
        EXPECT_TRUE(std::is_sorted(diff.moves.begin(), diff.moves.end(), [](const Pair& a, const Pair& b) { return a.second < b.second; }));

        std::vector<std::size_t> commonOldIndexes;
        for (int key : after) {
            auto found = std::find(before.begin(), before.end(), key);
            if (found != before.end())
                commonOldIndexes.push_back(static_cast<std::size_t>(found - before.begin()));
        }
        EXPECT_EQ(diff.moves.size(), commonOldIndexes.size() - longestIncreasing(commonOldIndexes));

        std::set<std::size_t> moved;
        for (const auto& move : diff.moves)
            moved.insert(move.first);
        std::vector<std::size_t> expectedUpdates;
        for (std::size_t index : commonOldIndexes) {
            if (!moved.contains(index) && changed.contains(before[index]))
                expectedUpdates.push_back(index);
        }
        std::sort(expectedUpdates.begin(), expectedUpdates.end());
        EXPECT_EQ(diff.updates, expectedUpdates);
    }
}

} // namespace
