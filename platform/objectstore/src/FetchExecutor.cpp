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

// A list whose members are fewer than one row of the table in this many is
// read by its members' keys and ordered here; a longer one by walking the
// sort key's index and keeping the members.
constexpr std::size_t kMembersScanRatio = 8;

// The first rows of a list are found by walking the sort key's index and
// asking the join table's index about each row, stopping once enough are
// found: for a list that holds at least one row in this many of those
// walked they cost about as many steps as rows wanted, not a read of every
// member.
constexpr std::size_t kMembersWalkRatio = 4;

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

// A sort key's stored value as the codec decodes it; integers, flags and
// dates (stored as microseconds) read without a copy of the column, since
// a long answer reads one per row.
Value storedSortValue(const RowCodec& codec, const AttributeDescription& attribute, const SqliteRow& row, int column)
{
    if (const std::optional<Value::Kind> kind = integralKind(attribute.type); kind && row.type(column) == SqliteValue::Type::Integer)
        return integralValue(*kind, row.integer(column));
    return codec.decode(attribute, row.value(column));
}

// Appends stored rows to an answer: each row's key, then its sort values
// from column 1 on, an integral one as its integer (which a compact answer
// keeps as it is).
class SortValueReader {
public:
    SortValueReader(const RowCodec& codec, const std::vector<ResolvedSort>& sorts)
        : m_codec(codec)
        , m_sorts(sorts)
    {
        for (const ResolvedSort& sort : sorts)
            m_integral.push_back(integralKind(sort.key.attribute->type).has_value());
    }

    void append(const SqliteRow& row, qint64 key, ResultRows& rows) const
    {
        rows.appendKey(key);
        for (std::size_t index = 0; index < m_sorts.size(); ++index) {
            const int column = 1 + static_cast<int>(index);
            if (m_integral[index] && row.type(column) == SqliteValue::Type::Integer)
                rows.appendInteger(row.integer(column));
            else
                rows.appendValue(m_codec.decode(*m_sorts[index].key.attribute, row.value(column)));
        }
    }

private:
    const RowCodec& m_codec;
    const std::vector<ResolvedSort>& m_sorts;
    std::vector<bool> m_integral;
};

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

std::string FetchExecutor::orderByClause(const FetchPlan& plan) const
{
    const PredicateSqlCompiler compiler(m_state.core.schema, m_state.storeTag());
    std::string sql = " ORDER BY ";
    for (const ResolvedSort& sort : plan.sorts)
        sql += compiler.keyExpression(sort.key) + (sort.ascending ? " ASC, " : " DESC, ");
    return sql + (tieBreakAscending(plan.sorts) ? "t._pk ASC" : "t._pk DESC");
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
    std::string sql = "SELECT " + select + " FROM " + quoted(plan.entity->tableName()) + " t WHERE " + where.sql + orderByClause(plan);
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

    // Whole rows when they are applied at once; else the key, the entity
    // and the sort values, read without a row's copy of its columns.
    std::vector<StoredRow> rows;
    std::vector<Candidate> candidates;
    {
        SqliteConnection& database = *m_state.connection;
        std::lock_guard lock(database.mutex());
        // A fetch's text depends only on its shape, the values are bound:
        // the same lookups recur on every copy and are parsed once.
        auto statement = database.cached(sql);
        TOLVAN_TRY(statement);
        (*statement)->bindAll(bindings);
        ObjectLoader loader(m_state);
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) {
            if (full) {
                rows.push_back(loader.readRow(row));
                return;
            }
            Candidate candidate;
            candidate.order = row.integer(0);
            candidate.entityCode = static_cast<int>(row.integer(1));
            if (merging) {
                for (std::size_t index = 0; index < plan.sorts.size(); ++index)
                    candidate.sortValues.push_back(m_state.core.codec.decode(*plan.sorts[index].key.attribute,
                        row.value(sortBase + static_cast<int>(index))));
            }
            candidates.push_back(std::move(candidate));
        }));
    }
    ObjectLoader loader(m_state);
    const ManagedObjectModel& model = m_state.model();
    for (const StoredRow& row : rows) {
        Candidate candidate;
        candidate.order = row.key;
        candidate.entityCode = row.entityCode;
        if (merging) {
            for (std::size_t index = 0; index < plan.sorts.size(); ++index) {
                const SqliteValue& column = row.columns[static_cast<std::size_t>(sortBase) + index];
                candidate.sortValues.push_back(m_state.core.codec.decode(*plan.sorts[index].key.attribute, column));
            }
        }
        candidates.push_back(std::move(candidate));
    }
    std::size_t kept = 0;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        Candidate& candidate = candidates[index];
        const EntityDescription* entity = model.entityWithCode(candidate.entityCode);
        if (!entity)
            continue;
        ManagedObject* object = m_state.objectFor(*entity, candidate.order);
        if (merging && (object->isDeleted() || m_state.changed.contains(object)))
            continue;
        if (full && object->isFault())
            loader.applyToFault(*object, rows[index]);
        candidate.object = object;
        if (kept != index)
            candidates[kept] = std::move(candidate);
        ++kept;
    }
    candidates.resize(kept);
    return candidates;
}

std::vector<Value> FetchExecutor::sortValues(const ManagedObject& object, const std::vector<ResolvedSort>& sorts)
{
    std::vector<Value> values;
    values.reserve(sorts.size());
    PredicateEvaluator evaluator(m_state);
    for (const ResolvedSort& sort : sorts)
        values.push_back(evaluator.keyValue(sort.key, object));
    return values;
}

FetchExecutor::Candidate FetchExecutor::memoryCandidate(ManagedObject& object, const std::vector<ResolvedSort>& sorts)
{
    Candidate candidate;
    candidate.object = &object;
    candidate.temporary = object.objectID().isTemporary();
    candidate.order = object.objectID().key();
    candidate.sortValues = sortValues(object, sorts);
    return candidate;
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

Status FetchExecutor::storeRows(const FetchPlan& plan, std::size_t offset, std::size_t limit, ResultRows& into)
{
    auto member = storeMemberRows(plan, offset, limit, into);
    TOLVAN_TRY(member);
    if (*member)
        return {};
    const PredicateSqlCompiler compiler(m_state.core.schema, m_state.storeTag());
    std::string select = "t._pk";
    for (const ResolvedSort& sort : plan.sorts)
        select += ", " + compiler.keyExpression(sort.key);
    SqlFragment where = whereClause(plan);
    std::string sql = "SELECT " + select + " FROM " + quoted(plan.entity->tableName()) + " t WHERE " + where.sql + orderByClause(plan);
    if (limit > 0 || offset > 0) {
        sql += " LIMIT ? OFFSET ?";
        where.bindings.push_back(SqliteValue::fromInteger(limit > 0 ? static_cast<qint64>(limit) : -1));
        where.bindings.push_back(SqliteValue::fromInteger(static_cast<qint64>(offset)));
    }
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    auto statement = database.cached(sql);
    TOLVAN_TRY(statement);
    (*statement)->bindAll(where.bindings);
    const SortValueReader reader(m_state.core.codec, plan.sorts);
    return forEachRow(**statement, [&](const SqliteRow& row) { reader.append(row, row.integer(0), into); });
}

Result<bool> FetchExecutor::storeMemberRows(const FetchPlan& plan, std::size_t offset, std::size_t limit, ResultRows& into)
{
    if (!coversWholeTable(plan) || !plan.predicate)
        return false;
    const PredicateSqlCompiler compiler(m_state.core.schema, m_state.storeTag());
    auto membership = compiler.membership(*plan.predicate);
    if (!membership)
        return false;
    const std::string table = quoted(plan.entity->tableName());
    std::string select = "SELECT t._pk";
    for (const ResolvedSort& sort : plan.sorts)
        select += ", " + compiler.keyExpression(sort.key);
    select += " FROM " + table + " t";
    const SortValueReader reader(m_state.core.codec, plan.sorts);

    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    if (limit > 0) {
        ResultRows first(plan.sorts);
        auto walked = storeFirstMemberRows(plan, *membership, select, offset + limit, first);
        TOLVAN_TRY(walked);
        if (*walked) {
            for (std::size_t index = offset; index < first.size(); ++index)
                into.appendFrom(first, index);
            return true;
        }
    }
    // The members in key order, from the join table's index alone.
    std::vector<qint64> members;
    {
        auto statement = database.cached("SELECT " + membership->member + " " + membership->rows.sql + " ORDER BY " + membership->member);
        TOLVAN_TRY(statement);
        (*statement)->bindAll(membership->rows.bindings);
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { members.push_back(row.integer(0)); }));
    }
    if (members.empty())
        return true;
    const auto number = [&](const std::string& sql) -> Result<std::size_t> {
        auto statement = database.cached(sql);
        TOLVAN_TRY(statement);
        auto value = singleValue<qint64>(**statement);
        TOLVAN_TRY(value);
        return static_cast<std::size_t>(std::max<qint64>(value->value_or(0), 0));
    };
    // The span of the table's keys, two lookups, bounds its rows: a list
    // that holds most of them (the history) is told without counting the
    // table, a walk of all its rows.
    auto keySpan = number("SELECT (SELECT max(_pk) FROM " + table + ") - (SELECT min(_pk) FROM " + table + ") + 1");
    TOLVAN_TRY(keySpan);
    bool few = members.size() * kMembersScanRatio < *keySpan;
    if (few) {
        auto tableRows = number("SELECT count(*) FROM " + table);
        TOLVAN_TRY(tableRows);
        few = members.size() * kMembersScanRatio < *tableRows;
    }
    const auto kept = [&](std::size_t index) {
        return index >= offset && (limit == 0 || index < offset + limit);
    };

    if (few) {
        // Few members: their rows by key, ordered here as the store would.
        ResultRows found(plan.sorts);
        found.reserve(members.size());
        for (std::size_t first = 0; first < members.size(); first += kKeysPerQuery) {
            const std::size_t count = std::min(kKeysPerQuery, members.size() - first);
            auto statement = database.cached(select + " WHERE t._pk IN (" + placeholders(count) + ")");
            TOLVAN_TRY(statement);
            for (std::size_t index = 0; index < count; ++index)
                (*statement)->bind(static_cast<int>(index + 1), SqliteValue::fromInteger(members[first + index]));
            TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) { reader.append(row, row.integer(0), found); }));
        }
        std::vector<std::size_t> order(found.size());
        for (std::size_t index = 0; index < order.size(); ++index)
            order[index] = index;
        std::sort(order.begin(), order.end(),
            [&](std::size_t lhs, std::size_t rhs) { return sortsBefore(found.place(lhs), found.place(rhs), plan.sorts); });
        for (std::size_t index = 0; index < order.size(); ++index) {
            if (kept(index))
                into.appendFrom(found, order[index]);
        }
        return true;
    }

    // Most rows are members: the sort key's index walked in order (it holds
    // the keys, so no row is read), members kept. Keys of a compact range
    // are told by a bit each, others by a search of the sorted members.
    const qint64 lowest = members.front();
    const auto span = static_cast<std::uint64_t>(members.back() - lowest) + 1;
    std::vector<bool> bits;
    if (span <= 64 * members.size()) {
        bits.assign(span, false);
        for (qint64 key : members)
            bits[static_cast<std::size_t>(key - lowest)] = true;
    }
    const auto isMember = [&](qint64 key) {
        if (!bits.empty())
            return key >= lowest && static_cast<std::uint64_t>(key - lowest) < span && bits[static_cast<std::size_t>(key - lowest)];
        return std::binary_search(members.begin(), members.end(), key);
    };
    auto statement = database.cached(select + orderByClause(plan));
    TOLVAN_TRY(statement);
    into.reserve(limit > 0 ? std::min(limit, members.size()) : members.size());
    std::size_t index = 0;
    while (limit == 0 || index < offset + limit) {
        auto hasRow = (*statement)->step();
        TOLVAN_TRY(hasRow);
        if (!*hasRow)
            break;
        const SqliteRow row = (*statement)->row();
        const qint64 key = row.integer(0);
        if (!isMember(key))
            continue;
        if (kept(index))
            reader.append(row, key, into);
        ++index;
    }
    return true;
}

Result<bool> FetchExecutor::storeFirstMemberRows(const FetchPlan& plan, const PredicateSqlCompiler::Membership& membership,
    const std::string& select, std::size_t wanted, ResultRows& into)
{
    SqliteConnection& database = *m_state.connection;
    auto probe = database.cached("SELECT 1 " + membership.rows.sql + " AND " + membership.member + " = ? LIMIT 1");
    TOLVAN_TRY(probe);
    auto walk = database.cached(select + orderByClause(plan));
    TOLVAN_TRY(walk);
    const SortValueReader reader(m_state.core.codec, plan.sorts);
    const int keyBinding = static_cast<int>(membership.rows.bindings.size()) + 1;
    // A list that holds few of the rows would make the walk pass many rows
    // per member: past this many rows without enough members it stops, and
    // the members are read by their keys instead.
    const std::size_t budget = kMembersWalkRatio * wanted + 64;
    std::size_t walked = 0;
    while (into.size() < wanted) {
        if (++walked > budget)
            return false;
        auto hasRow = (*walk)->step();
        TOLVAN_TRY(hasRow);
        if (!*hasRow)
            break;
        const SqliteRow row = (*walk)->row();
        const qint64 key = row.integer(0);
        (*probe)->bindAll(membership.rows.bindings);
        (*probe)->bind(keyBinding, SqliteValue::fromInteger(key));
        auto isMember = singleValue<qint64>(**probe);
        TOLVAN_TRY(isMember);
        if (*isMember)
            reader.append(row, key, into);
    }
    (*walk)->reset();
    return true;
}

Result<std::unordered_map<qint64, std::vector<Value>>> FetchExecutor::storedMatches(const FetchPlan& plan,
    const std::vector<qint64>& keys)
{
    std::unordered_map<qint64, std::vector<Value>> found;
    const PredicateSqlCompiler compiler(m_state.core.schema, m_state.storeTag());
    std::string select = "t._pk";
    for (const ResolvedSort& sort : plan.sorts)
        select += ", " + compiler.keyExpression(sort.key);
    const SqlFragment where = whereClause(plan);
    const std::string base = "SELECT " + select + " FROM " + quoted(plan.entity->tableName()) + " t WHERE " + where.sql
        + " AND t._pk IN (";
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    for (std::size_t first = 0; first < keys.size(); first += kKeysPerQuery) {
        const std::size_t count = std::min(kKeysPerQuery, keys.size() - first);
        auto statement = database.cached(base + placeholders(count) + ")");
        TOLVAN_TRY(statement);
        (*statement)->bindAll(where.bindings);
        std::vector<SqliteValue> bound;
        for (std::size_t index = 0; index < count; ++index)
            bound.push_back(SqliteValue::fromInteger(keys[first + index]));
        (*statement)->bindAll(bound, static_cast<int>(where.bindings.size()) + 1);
        TOLVAN_TRY(forEachRow(**statement, [&](const SqliteRow& row) {
            std::vector<Value> values;
            for (std::size_t index = 0; index < plan.sorts.size(); ++index)
                values.push_back(storedSortValue(m_state.core.codec, *plan.sorts[index].key.attribute, row, 1 + static_cast<int>(index)));
            found.emplace(row.integer(0), std::move(values));
        }));
    }
    return found;
}

Result<std::size_t> FetchExecutor::storedCountBetween(const FetchPlan& plan, const std::optional<RowPlace>& after, const RowPlace& before)
{
    const PredicateSqlCompiler compiler(m_state.core.schema, m_state.storeTag());
    SqlFragment where = whereClause(plan);
    const bool ascending = tieBreakAscending(plan.sorts);
    // Rows on the far side of `place` (after it, or before it) in the
    // answer's order: each sort key in turn, then the key, where an unsaved
    // place stands after stored rows of its values when the order descends
    // and before them when it ascends. The first key's bound also lets the
    // planner walk its index from the place on.
    const auto beyond = [&](const RowPlace& place, bool past) -> Status {
        std::vector<SqliteValue> values;
        for (std::size_t index = 0; index < plan.sorts.size(); ++index) {
            const Value value = place.integers ? integralValue(place.kinds[index], place.integers[index]) : place.values[index];
            auto encoded = RowCodec::encodeForComparison(*plan.sorts[index].key.attribute, value);
            TOLVAN_TRY(encoded);
            if (encoded->isNull())
                return objectStoreError(ObjectStoreErrorCode::UnknownKey, "no place for a row without a sort value");
            values.push_back(std::move(*encoded));
        }
        std::string sql;
        std::string close;
        if (!plan.sorts.empty()) {
            const std::string first = compiler.keyExpression(plan.sorts.front().key);
            sql += first + ((plan.sorts.front().ascending == past) ? " >= ? AND " : " <= ? AND ");
            where.bindings.push_back(values.front());
        }
        sql += "(";
        for (std::size_t index = 0; index < plan.sorts.size(); ++index) {
            const std::string key = compiler.keyExpression(plan.sorts[index].key);
            sql += key + ((plan.sorts[index].ascending == past) ? " > ?" : " < ?") + " OR (" + key + " = ? AND ";
            where.bindings.push_back(values[index]);
            where.bindings.push_back(values[index]);
            close += ")";
        }
        if (place.temporary) {
            sql += (ascending == past) ? "0" : "1";
        } else {
            sql += std::string("t._pk ") + ((ascending == past) ? "> ?" : "< ?");
            where.bindings.push_back(SqliteValue::fromInteger(place.order));
        }
        where.sql += " AND " + sql + close + ")";
        return {};
    };
    if (after)
        TOLVAN_TRY(beyond(*after, true));
    TOLVAN_TRY(beyond(before, false));
    SqliteConnection& database = *m_state.connection;
    std::lock_guard lock(database.mutex());
    auto statement = database.cached("SELECT count(*) FROM " + quoted(plan.entity->tableName()) + " t WHERE " + where.sql);
    TOLVAN_TRY(statement);
    (*statement)->bindAll(where.bindings);
    auto counted = singleValue<qint64>(**statement);
    TOLVAN_TRY(counted);
    return static_cast<std::size_t>(std::max<qint64>(counted->value_or(0), 0));
}

Result<ResultRows> FetchExecutor::fetchRows(const FetchPlan& plan)
{
    const std::vector<ManagedObject*> pending = plan.includesPendingChanges ? pendingObjects(plan, true) : std::vector<ManagedObject*>();
    ResultRows rows(plan.sorts);
    if (pending.empty()) {
        TOLVAN_TRY(storeRows(plan, plan.offset, plan.limit, rows));
        return rows;
    }
    // The store's answer loses the rows of pending objects (deleted ones
    // leave, changed ones come back with their current values) and takes
    // the pending objects that match, each at its place: the store orders
    // its rows as the memory does (see compareValues).
    std::unordered_set<qint64> pendingKeys;
    std::vector<Candidate> memory;
    for (ManagedObject* object : pending) {
        if (!object->objectID().isTemporary())
            pendingKeys.insert(object->objectID().key());
        if (!object->isDeleted() && matches(plan, *object))
            memory.push_back(memoryCandidate(*object, plan.sorts));
    }
    std::stable_sort(memory.begin(), memory.end(), [&](const Candidate& lhs, const Candidate& rhs) { return before(lhs, rhs, plan.sorts); });
    ResultRows stored(plan.sorts);
    TOLVAN_TRY(storeRows(plan, 0, plan.limit > 0 ? plan.offset + plan.limit + pendingKeys.size() : 0, stored));

    ResultRows merged(plan.sorts);
    merged.reserve(stored.size() + memory.size());
    std::size_t next = 0;
    const auto placeOf = [](const Candidate& candidate) { return RowPlace { candidate.sortValues.data(), candidate.temporary, candidate.order }; };
    for (std::size_t index = 0; index < stored.size(); ++index) {
        if (pendingKeys.contains(stored[index].key))
            continue;
        while (next < memory.size() && sortsBefore(placeOf(memory[next]), stored.place(index), plan.sorts)) {
            merged.append({ memory[next].object, 0 }, std::move(memory[next].sortValues));
            ++next;
        }
        merged.appendFrom(stored, index);
    }
    for (; next < memory.size(); ++next)
        merged.append({ memory[next].object, 0 }, std::move(memory[next].sortValues));
    if (plan.offset == 0 && plan.limit == 0)
        return merged;
    const std::size_t first = std::min(plan.offset, merged.size());
    const std::size_t last = plan.limit > 0 ? std::min(merged.size(), first + plan.limit) : merged.size();
    for (std::size_t index = first; index < last; ++index)
        rows.appendFrom(merged, index);
    return rows;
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
    // The whole list's count is kept beside its join rows: one row read.
    if (membership && onlyKeys.empty() && m_state.core.countsMembers && !membership->counted.empty()) {
        SqliteConnection& database = *m_state.connection;
        std::lock_guard lock(database.mutex());
        auto statement = database.cached(membership->counted);
        TOLVAN_TRY(statement);
        (*statement)->bindAll(membership->rows.bindings);
        auto counted = singleValue<qint64>(**statement);
        TOLVAN_TRY(counted);
        return static_cast<std::size_t>(std::max<qint64>(counted->value_or(0), 0));
    }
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
