#pragma once

#include <Platform/Value.h>

namespace Platform::detail {

// The order SQLite gives the stored forms of two values of one attribute:
// null first, numbers numerically, text by code point, bytes bytewise,
// dates by time, URLs by their encoded text. Answers <0, 0 or >0.
int compareValues(const Value& lhs, const Value& rhs);

} // namespace Platform::detail
