#pragma once

#include "PredicateResolver.h"

namespace Platform {
class ManagedObject;
}

namespace Platform::detail {

class ContextState;

// Runs a resolved predicate on an object's current (unsaved included)
// values, with the same answers the SQL back end gives for stored rows.
// Reading values may fire faults and load to-many members.
class PredicateEvaluator {
public:
    explicit PredicateEvaluator(ContextState& state)
        : m_state(state)
    {
    }

    bool evaluate(const ResolvedPredicate& predicate, const ManagedObject& object);
    // The value of an attribute key.
    Value keyValue(const ResolvedKey& key, const ManagedObject& object);

private:
    bool compare(const ResolvedComparison& comparison, const ManagedObject& object);
    bool compareAttribute(const ResolvedComparison& comparison, const Value& current);

    ContextState& m_state;
};

} // namespace Platform::detail
