#pragma once

#include <string>

namespace Platform {

enum class SortOrder { Ascending, Descending };

// One sort key: an attribute or one hop through a to-one relationship.
// Nulls sort first in ascending order; text sorts by code point. Ties are
// broken by age in the direction of the last descriptor (older first when it
// is ascending, newer first when descending; unsaved objects count as the
// newest), so a sort is total.
struct SortDescriptor {
    std::string keyPath;
    SortOrder order { SortOrder::Ascending };

    bool isAscending() const { return order == SortOrder::Ascending; }
    bool operator==(const SortDescriptor&) const = default;
};

} // namespace Platform
