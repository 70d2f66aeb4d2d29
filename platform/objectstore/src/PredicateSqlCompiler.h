#pragma once

#include "PredicateResolver.h"

#include <Platform/SqliteValue.h>

#include <cstdint>
#include <optional>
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
    // For a predicate that is exactly `ANY relation == object` over a join
    // table: the join table's rows of that object, aliased "j", with the
    // column naming the row of "t" as `member`. A count over a whole table
    // then reads the join table's index alone instead of probing it once per
    // row. None for any other predicate.
    struct Membership {
        SqlFragment rows;
        std::string member;
        // The query of the kept count of those rows (one bound value, the
        // object's key), when the join table counts them: empty otherwise.
        std::string counted;
    };
    std::optional<Membership> membership(const ResolvedPredicate& predicate) const;
    // The value of an attribute key for row "t".
    std::string keyExpression(const ResolvedKey& key) const;

private:
    void compileComparison(const ResolvedComparison& comparison, SqlFragment& into) const;
    SqliteValue objectKey(const Value& value) const;

    const StoreSchema& m_schema;
    std::uint32_t m_storeTag;
};

} // namespace Platform::detail
