#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace Platform {

// The exact change from one ordered list of distinct keys to another, in the
// terms of a batch update: remove `deletions` (old indexes), then place
// `insertions` and the `moves`' targets at their new indexes; every other
// element keeps its relative order. Moves are as few as possible (the
// elements kept in place are a longest run that stayed in order); `updates`
// names (by old index) the kept-in-place elements that changed.
//
// Order: deletions descending, insertions ascending, moves by new index,
// updates ascending. A plain value.
struct ChangeDiff {
    std::vector<std::size_t> deletions;
    std::vector<std::size_t> insertions;
    std::vector<std::pair<std::size_t, std::size_t>> moves; // (old, new)
    std::vector<std::size_t> updates;

    bool isEmpty() const { return deletions.empty() && insertions.empty() && moves.empty() && updates.empty(); }
    bool operator==(const ChangeDiff&) const = default;

    template<typename Key, typename Hash = std::hash<Key>>
    static ChangeDiff between(const std::vector<Key>& before, const std::vector<Key>& after,
        const std::unordered_set<Key, Hash>& changed = {});
};

template<typename Key, typename Hash>
ChangeDiff ChangeDiff::between(const std::vector<Key>& before, const std::vector<Key>& after,
    const std::unordered_set<Key, Hash>& changed)
{
    ChangeDiff diff;
    std::vector<std::size_t> keptOld; // old indexes of elements that stay in place
    // Common head and tail cost no hashing: a single insertion into a long
    // list is linear and cheap.
    std::size_t head = 0;
    while (head < before.size() && head < after.size() && before[head] == after[head])
        keptOld.push_back(head++);
    std::size_t tail = 0;
    while (tail < before.size() - head && tail < after.size() - head
        && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;

    std::unordered_map<Key, std::size_t, Hash> oldIndex;
    for (std::size_t index = head; index < before.size() - tail; ++index)
        oldIndex.emplace(before[index], index);
    // Elements present in both, in new order: (old index, new index).
    std::vector<std::pair<std::size_t, std::size_t>> common;
    std::unordered_set<std::size_t> survivingOld;
    for (std::size_t index = head; index < after.size() - tail; ++index) {
        auto found = oldIndex.find(after[index]);
        if (found == oldIndex.end()) {
            diff.insertions.push_back(index);
        } else {
            common.emplace_back(found->second, index);
            survivingOld.insert(found->second);
        }
    }
    for (std::size_t index = before.size() - tail; index-- > head;) {
        if (!survivingOld.contains(index))
            diff.deletions.push_back(index);
    }

    // Longest increasing run of old indexes (patience sorting): those stay.
    std::vector<std::size_t> tails; // index into `common` ending a run of each length
    std::vector<std::ptrdiff_t> previous(common.size(), -1);
    for (std::size_t index = 0; index < common.size(); ++index) {
        auto position = std::lower_bound(tails.begin(), tails.end(), common[index].first,
            [&](std::size_t tailIndex, std::size_t value) { return common[tailIndex].first < value; });
        if (position != tails.begin())
            previous[index] = static_cast<std::ptrdiff_t>(*(position - 1));
        if (position == tails.end())
            tails.push_back(index);
        else
            *position = index;
    }
    std::vector<bool> stays(common.size(), false);
    for (std::ptrdiff_t index = tails.empty() ? -1 : static_cast<std::ptrdiff_t>(tails.back()); index >= 0;
         index = previous[static_cast<std::size_t>(index)])
        stays[static_cast<std::size_t>(index)] = true;
    for (std::size_t index = 0; index < common.size(); ++index) {
        if (stays[index])
            keptOld.push_back(common[index].first);
        else
            diff.moves.push_back(common[index]);
    }
    for (std::size_t index = 0; index < tail; ++index)
        keptOld.push_back(before.size() - 1 - index);

    if (!changed.empty()) {
        for (std::size_t index : keptOld) {
            if (changed.contains(before[index]))
                diff.updates.push_back(index);
        }
        std::sort(diff.updates.begin(), diff.updates.end());
    }
    return diff;
}

} // namespace Platform
