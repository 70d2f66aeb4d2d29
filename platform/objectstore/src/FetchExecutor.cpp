#include "FetchExecutor.h"

#include "ContextState.h"
#include "ObjectLoader.h"
#include "PredicateEvaluator.h"
#include "PredicateSqlCompiler.h"
#include "StoreSchema.h"
#include "ValueOrdering.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ObjectStoreError.h>

#include <algorithm>
#include <unordered_set>

namespace Platform::detail {

namespace {

constexpr std::size_t kKeysPerQuery = 500;

std::string placeholders(std::size_t count)
{
    std::string text;
    for (std::size_t index = 0; index < count; ++index)
        text += index == 0 ? "?" : ",?";
    return text;
}

// Ties go by key in the direction of the last sort key, so that an index on
// that key (whose entries end in the row key) serves the whole order.
bool tieBreakAscending(const std::vector<ResolvedSort>& sorts)
{
    return sorts.empty() || sorts.back().ascending;
}

bool coversWholeTable(const FetchPlan& plan)
{
    return plan.entityCodes.size() == plan.entity->root().selfAndSubentities().size();
}

} // namespace

bool FetchPlan::covers(const ManagedObject& object) const
{
    return std::find(entityCodes.begin(), entityCodes.end(), object.entity().code()) != entityCodes.end();
}

Result<FetchPlan> makeFetchPlan(const ManagedObjectModel& model, const FetchRequest& request)
{
    FetchPlan plan;
    plan.entity = model.entity(request.entityName);
    if (!plan.entity)
        return objectStoreError(ObjectStoreErrorCode::UnknownKey, "no entity named '" + request.entityName + "'");
    if (request.includesSubentities) {
        for (const EntityDescription* entity : plan.entity->selfAndSubentities())
            plan.entityCodes.push_back(entity->code());
    } else {
        plan.entityCodes.push_back(plan.entity->code());
    }
    if (request.predicate) {
        auto predicate = resolvePredicate(*request.predicate, *plan.entity);
        TOLVAN_TRY(predicate);
        plan.predicate = std::move(*predicate);
    }
    auto sorts = resolveSorts(request.sortDescriptors, *plan.entity);
    TOLVAN_TRY(sorts);
    plan.sorts = std::move(*sorts);
    plan.limit = request.fetchLimit;
    plan.offset = request.fetchOffset;
    plan.batchSize = request.fetchBatchSize;
    plan.includesPendingChanges = request.includesPendingChanges;
    return plan;
}

SqlFragment FetchExecutor::whereClause(const FetchPlan& plan) const
{
    SqlFragment where;
    // A fetch of a whole table needs no entity filter, which would also tempt
    // the planner away from the index of the sort key.
    const bool wholeTable = coversWholeTable(plan);
    where.sql = wholeTable ? "1" : "t._entity IN (" + placeholders(plan.entityCodes.size()) + ")";
    if (!wholeTable) {
        for (int code : plan.entityCodes)
            where.bindings.push_back(SqliteValue::fromInteger(code));
    }
    if (plan.predicate) {
        where.sql += " AND ";
        PredicateSqlCompiler(m_state.core.schema, m_state.storeTag()).compile(*plan.predicate, where);
    }
    return where;
}

std::vector<ManagedObject*> FetchExecutor::pendingObjects(const FetchPlan& plan, bool includeDeleted) const
{
    std::vector<ManagedObject*> objects;
    std::unordered_set<ManagedObject*> seen;
    const auto take = [&](ManagedObject* object) {
        if (plan.covers(*object) && seen.insert(object).second)
            objects.push_back(object);
    };
    // Objects of one entity come from its own set, in the same order as the
    // whole set would give them; only a fetch over several entities with
    // unsaved objects walks the whole set.
    const auto takeFrom = [&](const PendingObjectSet& set) {
        const ObjectSet* only = nullptr;
        int holding = 0;
        for (int code : plan.entityCodes) {
            if (const ObjectSet* ofEntity = set.objectsOf(code)) {
                only = ofEntity;
                ++holding;
            }
        }
        if (holding == 1)
            only->forEach(take);
        else if (holding > 1)
            set.forEach(take);
    };
    takeFrom(m_state.inserted);
    takeFrom(m_state.changed);
    if (includeDeleted)
        takeFrom(m_state.deleted);
    return objects;
}

Result<std::vector<FetchExecutor::Candidate>> FetchExecutor::storeCandidates(const FetchPlan& plan, bool merging, std::size_t extra)
{
    const TableLayout& layout = m_state.core.schema.layout(*plan.entity);
    const PredicateSqlCompiler compiler(m_state.core.schema, m_state.storeTag());
    const bool full = plan.batchSize == 0;
    std::string select = full ? layout.selectList : std::string("t._pk, t._entity");
    const int sortBase = full ? static_cast<int>(2 + layout.columns.size() + layout.polymorphicToOne.size()) : 2;
    if (merging) {
        for (const ResolvedSort& sort : plan.sorts)
            select += ", " + compiler.keyExpression(sort.key);
    }
    SqlFragment where = whereClause(plan);
    std::string sql = "SELECT " + select + " FROM " + quoted(plan.entity->tableName()) + " t WHERE " + where.sql + " ORDER BY ";
    for (const ResolvedSort& sort : plan.sorts)
        sql += compiler.keyExpression(sort.key) + (sort.ascending ? " ASC, " : " DESC, ");
    sql += tieBreakAscending(plan.sorts) ? "t._pk ASC" : "t._pk DESC";
    std::vector<SqliteValue> bindings = std::move(where.bindings);
    if (merging) {
        if (plan.limit > 0) {
            sql += " LIMIT ?";
            bindings.push_back(SqliteValue::fromInteger(static_cast<qint64>(plan.offset + plan.limit + extra)));
        }
    } else if (plan.limit > 0 || plan.offset > 0) {
        sql += " LIMIT ? OFFSET ?";
        bindings.push_back(SqliteValue::fromInteger(plan.limit > 0 ? static_cast<qint64>(plan.limit) : -1));
        bindings.push_back(SqliteValue::fromInteger(static_cast<qint64>(plan.offset)));
    }

    std::vector<Candidate> candidates;
    std::vector<StoredRow> rows;
    {
        SqliteConnection& database = *m_state.connection;
        std::lock_guard lock(database.mutex());
        // A fetch's text depends only on its shape, the values are bound:
        // the same lookups recur on every copy and are parsed once.
        auto statement = database.cached(sql);
        TOLVAN_TRY(statement);
        (*statement)->bindAll(bindings);
        ObjectLoader loader(m_state);
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { rows.push_back(loader.readRow(row)); }));
    }
    ObjectLoader loader(m_state);
    const ManagedObjectModel& model = m_state.model();
    for (const StoredRow& row : rows) {
        const EntityDescription* entity = model.entityWithCode(row.entityCode);
        if (!entity)
            continue;
        ManagedObject* object = m_state.objectFor(*entity, row.key);
        if (merging && (object->isDeleted() || m_state.changed.contains(object)))
            continue;
        if (full && object->isFault())
            loader.applyToFault(*object, row);
        Candidate candidate;
        candidate.object = object;
        candidate.order = row.key;
        if (merging) {
            for (std::size_t index = 0; index < plan.sorts.size(); ++index) {
                const SqliteValue& column = row.columns[static_cast<std::size_t>(sortBase) + index];
                candidate.sortValues.push_back(m_state.core.codec.decode(*plan.sorts[index].key.attribute, column));
            }
        }
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

FetchExecutor::Candidate FetchExecutor::memoryCandidate(ManagedObject& object, const std::vector<ResolvedSort>& sorts)
{
    Candidate candidate;
    candidate.object = &object;
    candidate.temporary = object.objectID().isTemporary();
    candidate.order = object.objectID().key();
    PredicateEvaluator evaluator(m_state);
    for (const ResolvedSort& sort : sorts)
        candidate.sortValues.push_back(evaluator.keyValue(sort.key, object));
    return candidate;
}

bool FetchExecutor::before(const Candidate& lhs, const Candidate& rhs, const std::vector<ResolvedSort>& sorts)
{
    for (std::size_t index = 0; index < sorts.size(); ++index) {
        int order = compareValues(lhs.sortValues[index], rhs.sortValues[index]);
        if (!sorts[index].ascending)
            order = -order;
        if (order != 0)
            return order < 0;
    }
    // Unsaved objects get larger keys than every stored one when saved, and
    // in the order they were inserted.
    const bool ascending = tieBreakAscending(sorts);
    if (lhs.temporary != rhs.temporary)
        return ascending ? !lhs.temporary : lhs.temporary;
    return ascending ? lhs.order < rhs.order : rhs.order < lhs.order;
}

bool FetchExecutor::matches(const FetchPlan& plan, const ManagedObject& object)
{
    if (!plan.covers(object))
        return false;
    return !plan.predicate || PredicateEvaluator(m_state).evaluate(*plan.predicate, object);
}

bool FetchExecutor::isBefore(ManagedObject& lhs, ManagedObject& rhs, const std::vector<ResolvedSort>& sorts)
{
    return before(memoryCandidate(lhs, sorts), memoryCandidate(rhs, sorts), sorts);
}

void FetchExecutor::sort(std::vector<ManagedObject*>& objects, const std::vector<ResolvedSort>& sorts)
{
    std::vector<Candidate> candidates;
    candidates.reserve(objects.size());
    for (ManagedObject* object : objects)
        candidates.push_back(memoryCandidate(*object, sorts));
    std::stable_sort(candidates.begin(), candidates.end(),
        [&](const Candidate& lhs, const Candidate& rhs) { return before(lhs, rhs, sorts); });
    for (std::size_t index = 0; index < objects.size(); ++index)
        objects[index] = candidates[index].object;
}

void FetchExecutor::assignBatches(const std::vector<ManagedObject*>& objects, std::size_t batchSize)
{
    FaultBatchRef batch;
    for (ManagedObject* object : objects) {
        if (!object->isFault())
            continue;
        if (!batch || batch->objects.size() >= batchSize)
            batch = FaultBatchRef::make();
        batch->objects.push_back(object);
        object->m_batch = batch;
    }
}

Result<std::vector<ManagedObject*>> FetchExecutor::fetch(const FetchPlan& plan)
{
    const std::vector<ManagedObject*> pending = plan.includesPendingChanges ? pendingObjects(plan, true) : std::vector<ManagedObject*>();
    std::vector<ManagedObject*> objects;
    if (pending.empty()) {
        auto candidates = storeCandidates(plan, false, 0);
        TOLVAN_TRY(candidates);
        for (const Candidate& candidate : *candidates)
            objects.push_back(candidate.object);
    } else {
        std::size_t extra = 0;
        for (ManagedObject* object : pending)
            extra += object->objectID().isTemporary() ? 0 : 1;
        auto stored = storeCandidates(plan, true, extra);
        TOLVAN_TRY(stored);
        std::vector<Candidate> merged = std::move(*stored);
        for (ManagedObject* object : pending) {
            if (object->isDeleted() || !matches(plan, *object))
                continue;
            merged.push_back(memoryCandidate(*object, plan.sorts));
        }
        std::stable_sort(merged.begin(), merged.end(),
            [&](const Candidate& lhs, const Candidate& rhs) { return before(lhs, rhs, plan.sorts); });
        const std::size_t first = std::min(plan.offset, merged.size());
        const std::size_t last = plan.limit > 0 ? std::min(merged.size(), first + plan.limit) : merged.size();
        for (std::size_t index = first; index < last; ++index)
            objects.push_back(merged[index].object);
    }
    if (plan.batchSize > 0)
        assignBatches(objects, plan.batchSize);
    return objects;
}

Result<std::size_t> FetchExecutor::storeCount(const FetchPlan& plan, const std::vector<qint64>& onlyKeys)
{
    SqlFragment where;
    std::string base;
    std::string keyColumn = "t._pk";
    // A list's items over the whole table are counted in the join table's
    // index: no row of the table is visited, where probing the join table
    // once per row costs tens of milliseconds at 100,000 rows.
    std::optional<PredicateSqlCompiler::Membership> membership;
    if (coversWholeTable(plan) && plan.predicate)
        membership = PredicateSqlCompiler(m_state.core.schema, m_state.storeTag()).membership(*plan.predicate);
    if (membership) {
        base = "SELECT count(*) " + membership->rows.sql;
        where.bindings = std::move(membership->rows.bindings);
        keyColumn = membership->member;
    } else {
        where = whereClause(plan);
        base = "SELECT count(*) FROM " + quoted(plan.entity->tableName()) + " t WHERE " + where.sql;
    }
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    const auto run = [&](const std::string& sql, const std::vector<SqliteValue>& extra) -> Result<std::size_t> {
        auto statement = database.cached(sql);
        TOLVAN_TRY(statement);
        (*statement)->bindAll(where.bindings);
        (*statement)->bindAll(extra, static_cast<int>(where.bindings.size()) + 1);
        auto counted = singleValue<qint64>(**statement);
        TOLVAN_TRY(counted);
        return static_cast<std::size_t>(counted->value_or(0));
    };
    if (onlyKeys.empty())
        return run(base, {});
    std::size_t total = 0;
    for (std::size_t first = 0; first < onlyKeys.size(); first += kKeysPerQuery) {
        const std::size_t count = std::min(kKeysPerQuery, onlyKeys.size() - first);
        std::vector<SqliteValue> keys;
        for (std::size_t index = 0; index < count; ++index)
            keys.push_back(SqliteValue::fromInteger(onlyKeys[first + index]));
        auto part = run(base + " AND " + keyColumn + " IN (" + placeholders(count) + ")", keys);
        TOLVAN_TRY(part);
        total += *part;
    }
    return total;
}

Result<std::size_t> FetchExecutor::count(const FetchPlan& plan)
{
    const std::vector<ManagedObject*> pending = plan.includesPendingChanges ? pendingObjects(plan, true) : std::vector<ManagedObject*>();
    auto total = storeCount(plan, {});
    if (!total || pending.empty())
        return total;
    std::vector<qint64> storedKeys;
    std::size_t inMemory = 0;
    for (ManagedObject* object : pending) {
        if (!object->objectID().isTemporary())
            storedKeys.push_back(object->objectID().key());
        if (!object->isDeleted() && matches(plan, *object))
            ++inMemory;
    }
    // Only new objects pending: none of the stored matches is counted twice.
    if (storedKeys.empty())
        return *total + inMemory;
    auto overlap = storeCount(plan, storedKeys);
    TOLVAN_TRY(overlap);
    return *total - *overlap + inMemory;
}

} // namespace Platform::detail
