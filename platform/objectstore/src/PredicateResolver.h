#pragma once

#include <Platform/FetchRequest.h>
#include <Platform/Predicate.h>
#include <Platform/Result.h>

#include <vector>

namespace Platform {
class EntityDescription;
struct AttributeDescription;
struct RelationshipDescription;
} // namespace Platform

namespace Platform::detail {

// A key path checked against the model.
struct ResolvedKey {
    enum class Kind { Attribute, ToOne, ToManyAny, Self };
    Kind kind { Kind::Attribute };
    const AttributeDescription* attribute { nullptr }; // Attribute
    const RelationshipDescription* relationship { nullptr }; // ToOne, ToManyAny
};

struct ResolvedComparison {
    ResolvedKey key;
    ComparisonOperator op { ComparisonOperator::Equal };
    unsigned options { 0 };
    std::vector<Value> values; // one, or the list of In; coerced to the attribute's type
};

// A predicate whose keys, operators and values were all checked against the
// entity: what both back ends (SQL and memory) run.
struct ResolvedPredicate {
    Predicate::Kind kind { Predicate::Kind::True };
    ResolvedComparison comparison;
    std::vector<ResolvedPredicate> children;
};

struct ResolvedSort {
    ResolvedKey key;
    bool ascending { true };
};

// UnknownKey for a key the entity (with inherited properties) lacks;
// TypeMismatch for a value or operator that does not fit the key;
// UnsupportedKeyPath for a key path through a relationship. Only the
// object's own properties are compared and sorted on: a change to a related
// object does not touch the objects that point to it, so neither a fetch
// with unsaved changes nor a results controller would see it.
Result<ResolvedPredicate> resolvePredicate(const Predicate& predicate, const EntityDescription& entity);
Result<std::vector<ResolvedSort>> resolveSorts(const std::vector<SortDescriptor>& sorts, const EntityDescription& entity);

} // namespace Platform::detail
