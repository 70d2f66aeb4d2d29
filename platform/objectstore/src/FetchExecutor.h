#pragma once

#include "PredicateResolver.h"
#include "PredicateSqlCompiler.h"
#include "ResultRows.h"

#include <Platform/FetchRequest.h>
#include <Platform/Result.h>
#include <Platform/SqliteStatement.h>

#include <functional>
#include <optional>
#include <unordered_map>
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
    // The same answer as rows: stored rows as keys with their sort values,
    // no object made (see ResultRows).
    Result<ResultRows> fetchRows(const FetchPlan& plan);
    Result<std::size_t> count(const FetchPlan& plan);
    // The rows among `keys` (of the plan's table) that the request admits in
    // the store, with their sort values: what objects that hold no state of
    // their own answer, read without loading them.
    Result<std::unordered_map<qint64, std::vector<Value>>> storedMatches(const FetchPlan& plan, const std::vector<qint64>& keys);
    // How many stored rows of the answer (pending changes aside) sort after
    // `after` (when given) and before `before`: a walk of the sort key's
    // index between the two places, not of the whole answer.
    Result<std::size_t> storedCountBetween(const FetchPlan& plan, const std::optional<RowPlace>& after, const RowPlace& before);
    // An object's current values of the sort keys.
    std::vector<Value> sortValues(const ManagedObject& object, const std::vector<ResolvedSort>& sorts);
    // Sorts objects in memory the way the store would (ties by key, unsaved last).
    void sort(std::vector<ManagedObject*>& objects, const std::vector<ResolvedSort>& sorts);
    bool matches(const FetchPlan& plan, const ManagedObject& object);
    // Whether `lhs` sorts before `rhs` (same rules as sort()).
    bool isBefore(ManagedObject& lhs, ManagedObject& rhs, const std::vector<ResolvedSort>& sorts);

private:
    struct Candidate {
        ManagedObject* object { nullptr };
        int entityCode { 0 };
        std::vector<Value> sortValues;
        bool temporary { false };
        qint64 order { 0 };
    };

    SqlFragment whereClause(const FetchPlan& plan) const;
    std::string orderByClause(const FetchPlan& plan) const;
    std::vector<ManagedObject*> pendingObjects(const FetchPlan& plan, bool includeDeleted) const;
    Result<std::vector<Candidate>> storeCandidates(const FetchPlan& plan, bool merging, std::size_t extra);
    // The store's rows of the answer, in its order, up to `limit` (0: all)
    // after `offset`.
    Status storeRows(const FetchPlan& plan, std::size_t offset, std::size_t limit, ResultRows& into);
    // The same for a predicate that is a membership of a whole table (see
    // PredicateSqlCompiler::membership), through the join table's index:
    // false when the predicate is no such membership.
    Result<bool> storeMemberRows(const FetchPlan& plan, std::size_t offset, std::size_t limit, ResultRows& into);
    // The first `wanted` rows of a list, appended to `into`, found by
    // walking the sort key's index: false when the list holds too few of
    // the rows walked (`into` then holds some of them, to be dropped).
    Result<bool> storeFirstMemberRows(const FetchPlan& plan, const PredicateSqlCompiler::Membership& membership,
        const std::string& select, std::size_t wanted, ResultRows& into);
    Result<std::size_t> storeCount(const FetchPlan& plan, const std::vector<qint64>& onlyKeys);
    Candidate memoryCandidate(ManagedObject& object, const std::vector<ResolvedSort>& sorts);
    static bool before(const Candidate& lhs, const Candidate& rhs, const std::vector<ResolvedSort>& sorts)
    {
        return sortsBefore({ lhs.sortValues.data(), lhs.temporary, lhs.order }, { rhs.sortValues.data(), rhs.temporary, rhs.order },
            sorts);
    }
    void assignBatches(const std::vector<ManagedObject*>& objects, std::size_t batchSize);

    ContextState& m_state;
};

} // namespace Platform::detail
