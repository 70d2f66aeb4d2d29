#pragma once

#include <Platform/ObjectID.h>
#include <Platform/Value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// A place in the store's transaction log: the last transaction a reader has
// seen. Token 0 is "before everything".
struct HistoryToken {
    std::int64_t value { 0 };
    auto operator<=>(const HistoryToken&) const = default;
};

enum class HistoryChangeKind { Insert = 1, Update = 2, Delete = 3 };

struct HistoryChange {
    ObjectID object;
    HistoryChangeKind kind { HistoryChangeKind::Update };
    // For updates: the attribute and relationship names the save changed.
    std::vector<std::string> changedKeys;
};

// One save, as the log recorded it.
struct HistoryTransaction {
    HistoryToken token;
    Timestamp timestamp;
    std::string contextName;
    std::vector<HistoryChange> changes;
};

} // namespace Platform
