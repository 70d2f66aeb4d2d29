#pragma once

#include "PredicateResolver.h"
#include "PredicateSqlCompiler.h"

#include <Platform/FetchRequest.h>
#include <Platform/Result.h>

#include <optional>
#include <vector>

namespace Platform {
class EntityDescription;
class ManagedObject;
class ManagedObjectModel;
} // namespace Platform

namespace Platform::detail {

class ContextState;

// A fetch request checked against the model, ready for either back end.
struct FetchPlan {
    const EntityDescription* entity { nullptr };
    std::vector<int> entityCodes;
    std::optional<ResolvedPredicate> predicate;
    std::vector<ResolvedSort> sorts;
    std::size_t limit { 0 };
    std::size_t offset { 0 };
    std::size_t batchSize { 0 };
    bool includesPendingChanges { true };

    bool covers(const ManagedObject& object) const;
};

Result<FetchPlan> makeFetchPlan(const ManagedObjectModel& model, const FetchRequest& request);

// Runs fetches and counts for a context. Without unsaved changes that could
// matter, the store answers alone (its order, limit and offset stand).
// Otherwise the store's answer is merged with the context's changes: deleted
// and changed objects leave the stored answer, changed and inserted objects
// that match in memory join it, then sort, offset and limit apply.
class FetchExecutor {
public:
    explicit FetchExecutor(ContextState& state)
        : m_state(state)
    {
    }

    Result<std::vector<ManagedObject*>> fetch(const FetchPlan& plan);
    Result<std::size_t> count(const FetchPlan& plan);
    // Sorts objects in memory the way the store would (ties by key, unsaved last).
    void sort(std::vector<ManagedObject*>& objects, const std::vector<ResolvedSort>& sorts);
    bool matches(const FetchPlan& plan, const ManagedObject& object);
    // Whether `lhs` sorts before `rhs` (same rules as sort()).
    bool isBefore(ManagedObject& lhs, ManagedObject& rhs, const std::vector<ResolvedSort>& sorts);

private:
    struct Candidate {
        ManagedObject* object { nullptr };
        std::vector<Value> sortValues;
        bool temporary { false };
        qint64 order { 0 };
    };

    SqlFragment whereClause(const FetchPlan& plan) const;
    std::vector<ManagedObject*> pendingObjects(const FetchPlan& plan, bool includeDeleted) const;
    Result<std::vector<Candidate>> storeCandidates(const FetchPlan& plan, bool merging, std::size_t extra);
    Result<std::size_t> storeCount(const FetchPlan& plan, const std::vector<qint64>& onlyKeys);
    Candidate memoryCandidate(ManagedObject& object, const std::vector<ResolvedSort>& sorts);
    static bool before(const Candidate& lhs, const Candidate& rhs, const std::vector<ResolvedSort>& sorts);
    void assignBatches(const std::vector<ManagedObject*>& objects, std::size_t batchSize);

    ContextState& m_state;
};

} // namespace Platform::detail
