#pragma once

#include <Platform/Value.h>

#include <QString>

#include <memory>
#include <utility>
#include <vector>

namespace Platform::detail {

// What the undo step of a deletion keeps to bring the object back once the
// deletion is saved and its row gone: the attribute values, large external
// content by its file's hash only. The pins keep those files while the undo
// step (the snapshot's owner) lives. Taken by the save that deletes the row.
//
// Thread: its context's queue; the pins may go on any thread.
struct DeletionSnapshot {
    bool isTaken { false };
    std::vector<Value> values; // by attribute slot; null where external
    std::vector<std::pair<std::size_t, QString>> external; // attribute slot, file hash
    std::vector<std::shared_ptr<void>> pins;
};

} // namespace Platform::detail
