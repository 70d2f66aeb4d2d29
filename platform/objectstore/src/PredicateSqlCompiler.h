#pragma once

#include "PredicateResolver.h"

#include <Platform/SqliteValue.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Platform::detail {

class StoreSchema;

struct SqlFragment {
    std::string sql;
    std::vector<SqliteValue> bindings;
};

// Turns a resolved predicate into a WHERE condition over the root table
// aliased "t". Names come from the model only and every value is a bound
// parameter. Each condition is two-valued (never NULL), so NOT means what it
// means in memory.
class PredicateSqlCompiler {
public:
    PredicateSqlCompiler(const StoreSchema& schema, std::uint32_t storeTag)
        : m_schema(schema)
        , m_storeTag(storeTag)
    {
    }

    void compile(const ResolvedPredicate& predicate, SqlFragment& into) const;
    // The value of an attribute key for row "t".
    std::string keyExpression(const ResolvedKey& key) const;

private:
    void compileComparison(const ResolvedComparison& comparison, SqlFragment& into) const;
    SqliteValue objectKey(const Value& value) const;

    const StoreSchema& m_schema;
    std::uint32_t m_storeTag;
};

} // namespace Platform::detail
