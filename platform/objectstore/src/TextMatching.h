#pragma once

#include <QString>

namespace Platform::detail {

// Text as the case- and diacritic-insensitive options see it: decomposed,
// combining marks dropped for DiacriticInsensitive, case-folded for
// CaseInsensitive. Without options the text is compared as it is.
QString foldText(const QString& text, unsigned options);

// Equal, NotEqual, BeginsWith, EndsWith, Contains (as ComparisonOperator
// values) on text, under the options. Shared by SQL (as a function) and the
// in-memory evaluator, so that both answer alike.
bool textOperatorMatches(int op, unsigned options, const QString& lhs, const QString& rhs);

// Code-point order: the order SQLite's BINARY collation gives UTF-8 text.
int compareTextByCodePoint(const QString& lhs, const QString& rhs);

} // namespace Platform::detail
