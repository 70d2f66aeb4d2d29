#include <Platform/FetchedResultsController.h>

#include "ContextState.h"
#include "FetchExecutor.h"
#include "ObjectAccess.h"
#include "ObjectLoader.h"
#include "ResultRows.h"
#include "StoreLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/SqliteConnection.h>
#include <Platform/SqliteTransaction.h>

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace Platform {

namespace {

using detail::ResultRows;
using Identity = ResultRows::Identity;
using IdentitySet = std::unordered_set<Identity, ResultRows::IdentityHash>;

// Past this many changed objects a fresh fetch beats placing each one.
constexpr std::size_t kMaximumPlacedChanges = 256;

// The objects handed out last keep their values, as many as this many
// batches hold (the cards shown, and a margin of those scrolled past); the
// others are turned back into faults. Counted in objects, not in loads: a
// result that grows one object at a time (a copy on top of the history)
// loads batches of one, and four such would keep only four objects, so the
// cards shown would read theirs back one by one, and keep them for good.
constexpr std::size_t kLoadedBatches = 4;

// A long result is read a window at a time: first this many batches (the
// cards of a first screen and some to scroll to), then, as rows past the
// window are asked for, at least twice the window.
constexpr std::size_t kFirstReadBatches = 5;
// An answer of at most this many rows is read whole. In a longer one a
// change among the rows not read yet is placed by counting stored rows.
constexpr std::size_t kRowsReadWhole = 20'000;

// A row among the unread ones that a change takes away: its index in the
// answer before the change, and its stored sort values.
struct DeepRow {
    std::size_t index;
    ResultRows::Identity identity;
    std::vector<Value> values;
};

// A changed object that matches the request, with its current sort values.
struct Placed {
    ManagedObject* object;
    std::vector<Value> values;

    detail::RowPlace place() const
    {
        const Identity identity = ResultRows::identityOf(*object);
        return { values.data(), identity.temporary, identity.key };
    }
};

// The indexes of the rows whose identity is in `wanted`, ascending: one
// pass, a handful of comparisons per row for the few identities a notice
// names (a capture names one).
std::vector<std::size_t> rowsNamed(const ResultRows& rows, const IdentitySet& wanted)
{
    std::vector<std::size_t> found;
    if (wanted.empty())
        return found;
    const std::vector<Identity> few(wanted.begin(), wanted.end());
    const bool scan = few.size() <= 8;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const Identity identity = rows.identity(index);
        if (scan ? std::find(few.begin(), few.end(), identity) != few.end() : wanted.contains(identity))
            found.push_back(index);
    }
    return found;
}

// `base` with each of `placed` put before the row at its `positions` entry
// (ascending, in the order of `placed`; the size of `base` for the end).
ResultRows withInserted(const ResultRows& base, std::vector<Placed>& placed, const std::vector<std::size_t>& positions,
    const std::vector<detail::ResolvedSort>& sorts)
{
    ResultRows merged(sorts);
    merged.reserve(base.size() + placed.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < placed.size(); ++index) {
        for (; next < positions[index]; ++next)
            merged.appendFrom(base, next);
        merged.append({ placed[index].object, 0 }, std::move(placed[index].values));
    }
    for (; next < base.size(); ++next)
        merged.appendFrom(base, next);
    return merged;
}

// Where `placed` goes among `rows` (sorted), from `from` on: the first row it
// sorts before, found by galloping, so that one that belongs on top touches
// one row.
std::size_t placeAmong(const ResultRows& rows, const Placed& placed, std::size_t from, const std::vector<detail::ResolvedSort>& sorts)
{
    const detail::RowPlace place = placed.place();
    const auto goesBefore = [&](std::size_t index) { return detail::sortsBefore(place, rows.place(index), sorts); };
    std::size_t low = from;
    std::size_t step = 1;
    std::size_t high = low;
    while (high < rows.size() && !goesBefore(high)) {
        low = high + 1;
        high = low + step;
        step *= 2;
    }
    high = std::min(high, rows.size());
    while (low < high) {
        const std::size_t middle = low + (high - low) / 2;
        if (goesBefore(middle))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

} // namespace

struct FetchedResultsController::State {
    detail::FetchPlan plan;
    // The first rows of the answer, in its order; `unread` more follow in
    // the store, each sorting after the last of `rows` (asking for one reads
    // it).
    ResultRows rows;
    std::size_t unread { 0 };
    // Reads of unread rows so far: a delegate that reads them while told
    // of a change has the change worked out again over what it read.
    std::size_t reads { 0 };
    // The objects made or handed out with their values, least recently
    // first, and where each one is in that order.
    std::list<ManagedObject*> loaded;
    std::unordered_map<ManagedObject*, std::list<ManagedObject*>::iterator> loadedPlaces;

    // Marks `object` as just used; past the bound, the least recently used
    // are turned back into faults.
    void noteLoaded(ManagedObject* object, detail::ContextState& context)
    {
        if (const auto known = loadedPlaces.find(object); known != loadedPlaces.end()) {
            loaded.splice(loaded.end(), loaded, known->second);
            return;
        }
        loadedPlaces.emplace(object, loaded.insert(loaded.end(), object));
        const std::size_t bound = kLoadedBatches * plan.batchSize;
        while (loaded.size() > bound) {
            ManagedObject* oldest = loaded.front();
            context.turnIntoFaults({ oldest });
            loadedPlaces.erase(oldest);
            loaded.pop_front();
        }
    }
};

namespace {

// A row whose object is still to be made, or holds no values of its own (a
// fault): asking for it loads its batch.
bool needsLoading(const ResultRows::Row& row)
{
    return !row.object
        || (!detail::ObjectAccess::holdsState(*row.object) && !row.object->objectID().isTemporary()
            && detail::ObjectAccess::isLive(*row.object));
}

} // namespace

FetchedResultsController::FetchedResultsController(ManagedObjectContext& context, FetchRequest request)
    : m_context(context)
    , m_request(std::move(request))
{
}

FetchedResultsController::~FetchedResultsController() = default;

namespace {

// Whether the answer to `plan` may be read a window at a time: batched, and
// neither limited nor offset (those are read whole, as asked).
bool readsWindows(const detail::FetchPlan& plan)
{
    return plan.batchSize > 0 && plan.limit == 0 && plan.offset == 0;
}

} // namespace

Status FetchedResultsController::performFetch()
{
    m_subscription = {};
    d.reset();
    auto plan = detail::makeFetchPlan(m_context.model(), m_request);
    TOLVAN_TRY(plan);
    detail::FetchExecutor executor(*m_context.d);
    std::size_t total = 0;
    std::optional<Result<ResultRows>> rows;
    if (readsWindows(*plan)) {
        // The count and the first rows from one snapshot of the store, so
        // that a save of another connection between them is in both or in
        // neither.
        SqliteConnection& connection = *m_context.d->connection;
        std::lock_guard lock(connection.mutex());
        SqliteTransaction snapshot(connection);
        const bool oneSnapshot = snapshot.beginRead().hasValue();
        auto counted = executor.count(*plan);
        TOLVAN_TRY(counted);
        total = *counted;
        const std::size_t window = kFirstReadBatches * plan->batchSize;
        if (total > std::max(kRowsReadWhole, 2 * window)) {
            detail::FetchPlan first = *plan;
            first.limit = window;
            rows.emplace(executor.fetchRows(first));
        } else {
            rows.emplace(executor.fetchRows(*plan));
        }
        if (oneSnapshot)
            (void)snapshot.commit();
    } else {
        rows.emplace(executor.fetchRows(*plan));
    }
    TOLVAN_TRY(*rows);
    d = std::make_unique<State>(State { std::move(*plan), std::move(**rows), 0, 0, {}, {} });
    d->unread = total > d->rows.size() ? total - d->rows.size() : 0;
    if (d->plan.batchSize == 0)
        makeObjects(0, d->rows.size());
    m_subscription = m_context.observeObjectsDidChange([this](const ObjectsDidChangeNotice& notice) { contextDidChange(notice); });
    return {};
}

std::size_t FetchedResultsController::numberOfObjects() const
{
    return d ? d->rows.size() + d->unread : 0;
}

void FetchedResultsController::readRows(std::size_t wanted) const
{
    if (!d || d->unread == 0 || wanted <= d->rows.size())
        return;
    const std::size_t total = d->rows.size() + d->unread;
    const std::size_t window = kFirstReadBatches * std::max<std::size_t>(d->plan.batchSize, 1);
    std::size_t reading = std::max({ wanted + window, 2 * d->rows.size() });
    // Past half the answer, a read of it all walks no more rows.
    detail::FetchPlan plan = d->plan;
    plan.limit = reading * 2 >= total ? 0 : reading;
    auto read = detail::FetchExecutor(*m_context.d).fetchRows(plan);
    if (!read) {
        detail::storeLog().write(LogType::Error, "rows of " + m_request.entityName + " not read: " + read.error().message);
        return;
    }
    // The unread rows are those that sort after the last row kept here, as
    // it was placed; a kept row the answer now puts among them (a change
    // not yet announced) stays where it is until its announcement.
    IdentitySet kept;
    for (std::size_t index = 0; index < d->rows.size(); ++index)
        kept.insert(d->rows.identity(index));
    std::size_t from = 0;
    if (!d->rows.empty()) {
        const detail::RowPlace last = d->rows.place(d->rows.size() - 1);
        while (from < read->size() && !detail::sortsBefore(last, read->place(from), d->plan.sorts))
            ++from;
    }
    std::size_t added = 0;
    for (std::size_t index = from; index < read->size() && (plan.limit == 0 || added < d->unread); ++index) {
        if (kept.contains(read->identity(index)))
            continue;
        d->rows.appendFrom(*read, index);
        ++added;
    }
    ++d->reads;
    // What the count promised and the store no longer holds (a save not
    // merged yet) is dropped at the next change that counts again.
    d->unread = plan.limit == 0 ? 0 : d->unread - added;
}

void FetchedResultsController::makeObjects(std::size_t first, std::size_t last)
{
    std::vector<qint64> keys;
    std::vector<std::size_t> places;
    for (std::size_t index = first; index < last; ++index) {
        const ResultRows::Row& row = d->rows[index];
        if (needsLoading(row)) {
            keys.push_back(row.object ? row.object->objectID().key() : row.key);
            places.push_back(index);
        }
    }
    if (keys.empty())
        return;
    detail::ContextState& state = *m_context.d;
    std::vector<ManagedObject*> objects = detail::ObjectLoader(state).objectsForRows(*d->plan.entity, keys);
    for (std::size_t index = 0; index < places.size(); ++index)
        d->rows[places[index]].object = objects[index];
    // Without a batch size the whole result stays loaded, as asked.
    if (d->plan.batchSize == 0)
        return;
    for (ManagedObject* object : objects)
        d->noteLoaded(object, state);
}

ManagedObject* FetchedResultsController::objectAt(std::size_t index)
{
    if (!d || index >= numberOfObjects())
        return nullptr;
    readRows(index + 1);
    if (index >= d->rows.size())
        return nullptr;
    if (needsLoading(d->rows[index])) {
        const std::size_t batch = std::max<std::size_t>(d->plan.batchSize, 1);
        const std::size_t first = index - index % batch;
        makeObjects(first, std::min(first + batch, d->rows.size()));
    }
    ManagedObject* object = d->rows[index].object;
    // An object its batch loaded long ago, or one its reader loaded alone
    // (read through a pointer kept after it turned back into a fault), is in
    // use again: it keeps its values for now, and gives them back in turn.
    if (object && d->plan.batchSize > 0 && detail::ObjectAccess::holdsState(*object))
        d->noteLoaded(object, *m_context.d);
    return object;
}

std::optional<std::size_t> FetchedResultsController::indexOf(const ManagedObject& object) const
{
    if (!d || &object.entity().root() != &d->plan.entity->root())
        return std::nullopt;
    const Identity wanted = ResultRows::identityOf(object);
    readRows(numberOfObjects());
    for (std::size_t index = 0; index < d->rows.size(); ++index) {
        const ResultRows::Row& row = d->rows[index];
        if (row.object == &object || (!row.object && !wanted.temporary && row.key == wanted.key))
            return index;
    }
    return std::nullopt;
}

std::vector<ManagedObject*> FetchedResultsController::fetchedObjects()
{
    if (!d)
        return {};
    readRows(numberOfObjects());
    makeObjects(0, d->rows.size());
    std::vector<ManagedObject*> objects;
    objects.reserve(d->rows.size());
    for (std::size_t index = 0; index < d->rows.size(); ++index)
        objects.push_back(d->rows[index].object);
    return objects;
}

void FetchedResultsController::contextDidChange(const ObjectsDidChangeNotice& notice)
{
    if (!d)
        return;
    const detail::FetchPlan& plan = d->plan;
    const EntityDescription& root = plan.entity->root();
    detail::FetchExecutor executor(*m_context.d);

    // Every row the notice names leaves; the named objects that still match
    // come back at their places.
    IdentitySet leaving;
    IdentitySet updated;
    // Objects new to the context and not yet saved: never among the unread rows.
    IdentitySet unsaved;
    // Rows whose place before the change the store still tells: objects
    // changed or deleted here and not saved yet (the store holds what the
    // answer held), and rows new to the store (in no answer before). A
    // merged change of another row is not known so.
    std::unordered_map<Identity, ManagedObject*, ResultRows::IdentityHash> knownBefore;
    bool allKnownBefore = notice.deletedRowIDs.empty() && notice.refreshed.empty();
    const auto noteBefore = [&](ManagedObject* object, const Identity& identity, bool inserted) {
        if (identity.temporary || inserted)
            knownBefore.emplace(identity, nullptr);
        else if (m_context.d->changed.contains(object) || m_context.d->deleted.contains(object))
            knownBefore.emplace(identity, object);
    };
    std::vector<ManagedObject*> candidates;
    for (ManagedObject* object : notice.deleted) {
        if (plan.covers(*object)) {
            leaving.insert(ResultRows::identityOf(*object));
            noteBefore(object, ResultRows::identityOf(*object), false);
        }
    }
    for (const ObjectID& id : notice.deletedRowIDs) {
        if (&id.entity().root() == &root)
            leaving.insert({ id.key(), id.isTemporary() });
    }
    for (const auto* list : { &notice.inserted, &notice.updated, &notice.refreshed }) {
        for (ManagedObject* object : *list) {
            if (!plan.covers(*object))
                continue;
            const Identity identity = ResultRows::identityOf(*object);
            noteBefore(object, identity, list == &notice.inserted);
            if (list != &notice.inserted)
                updated.insert(identity);
            else if (identity.temporary)
                unsaved.insert(identity);
            if (!leaving.insert(identity).second)
                continue;
            if (detail::ObjectAccess::isLive(*object) && !object->isDeleted())
                candidates.push_back(object);
        }
    }
    if (leaving.empty())
        return;
    const std::vector<std::size_t> named = rowsNamed(d->rows, leaving);
    const bool placesChanges = plan.limit == 0 && plan.offset == 0 && candidates.size() <= kMaximumPlacedChanges;
    // With rows unread, a named row not among those kept may have been one
    // of them: the answer is counted again to tell how many are left.
    bool countsAgain = false;
    if (d->unread > 0) {
        if (!placesChanges || leaving.size() - unsaved.size() > named.size()) {
            countsAgain = true;
        } else {
            IdentitySet kept;
            for (std::size_t index : named)
                kept.insert(d->rows.identity(index));
            for (const Identity& identity : leaving) {
                if (!kept.contains(identity) && !unsaved.contains(identity)) {
                    countsAgain = true;
                    break;
                }
            }
        }
    }

    // With rows unread, a change among them is placed exactly when the
    // store tells where each of its rows stood: the rows of the answer
    // between the last kept row and its place are counted.
    bool exact = false;
    std::vector<DeepRow> deepBefore; // the unread rows that leave, by old index
    if (d->unread > 0 && placesChanges && allKnownBefore && !d->rows.empty()) {
        exact = true;
        IdentitySet kept;
        for (std::size_t index : named)
            kept.insert(d->rows.identity(index));
        std::vector<qint64> keys;
        for (const Identity& identity : leaving) {
            const auto found = knownBefore.find(identity);
            if (found == knownBefore.end()) {
                exact = false;
                break;
            }
            if (found->second && !kept.contains(identity))
                keys.push_back(identity.key);
        }
        if (exact && !keys.empty()) {
            auto stored = executor.storedMatches(plan, keys);
            const detail::RowPlace last = d->rows.place(d->rows.size() - 1);
            exact = stored.hasValue();
            for (auto& [key, values] : exact ? *stored : std::unordered_map<qint64, std::vector<Value>>()) {
                const detail::RowPlace place { values.data(), false, key };
                auto between = detail::sortsBefore(last, place, plan.sorts) ? executor.storedCountBetween(plan, last, place)
                                                                           : Result<std::size_t>(std::size_t(0));
                if (!between || !detail::sortsBefore(last, place, plan.sorts) || *between >= d->unread) {
                    exact = false;
                    break;
                }
                deepBefore.push_back({ d->rows.size() + *between, Identity { key, false }, std::move(values) });
            }
            std::sort(deepBefore.begin(), deepBefore.end(), [](const DeepRow& lhs, const DeepRow& rhs) { return lhs.index < rhs.index; });
        }
        if (!exact)
            deepBefore.clear();
    }
    // Matching objects that go past the last kept row: among the unread rows.
    std::vector<Placed> past;

    std::vector<Placed> matching;
    if (placesChanges) {
        // Objects that hold no state of their own (a merged save's, or saved
        // here and given their values back) are what the store holds: it
        // answers for them, so that none is loaded to be placed.
        const auto isStateless = [](const ManagedObject& object) {
            return !detail::ObjectAccess::holdsState(object) && !object.objectID().isTemporary();
        };
        std::vector<qint64> stateless;
        for (ManagedObject* object : candidates) {
            if (isStateless(*object))
                stateless.push_back(object->objectID().key());
        }
        std::unordered_map<qint64, std::vector<Value>> stored;
        if (!stateless.empty()) {
            auto answered = executor.storedMatches(plan, stateless);
            if (answered) {
                stored = std::move(*answered);
            } else {
                detail::storeLog().write(LogType::Error, "changed rows of " + m_request.entityName + " read in memory: " + answered.error().message);
                stateless.clear();
            }
        }
        for (ManagedObject* object : candidates) {
            if (!stateless.empty() && isStateless(*object)) {
                if (auto found = stored.find(object->objectID().key()); found != stored.end())
                    matching.push_back({ object, std::move(found->second) });
            } else if (executor.matches(plan, *object)) {
                matching.push_back({ object, executor.sortValues(*object, plan.sorts) });
            }
        }
        std::stable_sort(matching.begin(), matching.end(),
            [&](const Placed& lhs, const Placed& rhs) { return detail::sortsBefore(lhs.place(), rhs.place(), plan.sorts); });
    }
    // Where each matching object goes among `rows`; one that goes past the
    // last of them while rows are unread joins those instead.
    const auto place = [&](const ResultRows& rows, std::vector<std::size_t>& positions) {
        std::size_t kept = 0;
        for (std::size_t index = 0; index < matching.size(); ++index) {
            const std::size_t position = placeAmong(rows, matching[index], positions.empty() ? 0 : positions.back(), plan.sorts);
            if (d->unread > 0 && position == rows.size()) {
                countsAgain = true;
                if (exact)
                    past.push_back(std::move(matching[index]));
                continue;
            }
            positions.push_back(position);
            if (kept != index)
                matching[kept] = std::move(matching[index]);
            ++kept;
        }
        matching.resize(kept);
    };
    // The unread rows after the change: counted again when it may have
    // touched them, else as many as before.
    const auto unreadAfter = [&](std::size_t kept) -> std::optional<std::size_t> {
        if (!countsAgain)
            return d->unread;
        auto total = executor.count(plan);
        if (!total) {
            detail::storeLog().write(LogType::Error, "results of " + m_request.entityName + " not counted: " + total.error().message);
            return std::nullopt;
        }
        return *total > kept ? *total - kept : 0;
    };

    // The common change - new objects, none of them shown yet (a capture
    // into a long history) - costs the new objects and a search from the
    // top, and no diff of the whole result.
    // Placed exactly, it is the same change while it touches no unread row.
    const bool touchesUnread = exact
        && (!deepBefore.empty()
            || (!matching.empty() && !detail::sortsBefore(matching.back().place(), d->rows.place(d->rows.size() - 1), plan.sorts)));
    if (placesChanges && named.empty() && !touchesUnread) {
        std::vector<std::size_t> positions;
        place(d->rows, positions);
        if (matching.empty() && !countsAgain)
            return;
        const std::optional<std::size_t> unread = unreadAfter(d->rows.size() + matching.size());
        if (!unread)
            return;
        ChangeDiff diff;
        for (std::size_t index = 0; index < matching.size(); ++index)
            diff.insertions.push_back(positions[index] + index);
        const std::size_t oldKept = d->rows.size();
        if (m_delegate && (!diff.insertions.empty() || *unread != d->unread)) {
            const std::size_t reads = d->reads;
            m_delegate->controllerWillChangeContent(*this);
            if (d->reads != reads) {
                contextDidChange(notice);
                return;
            }
        }
        if (matching.size() == 1)
            d->rows.insert(positions.front(), { matching.front().object, 0 }, std::move(matching.front().values));
        else if (!matching.empty())
            d->rows = withInserted(d->rows, matching, positions, plan.sorts);
        addUnreadChange(diff, oldKept, d->rows.size(), *unread);
        d->unread = *unread;
        if (diff.isEmpty())
            return;
        if (m_delegate) {
            for (std::size_t index : diff.deletions)
                m_delegate->controllerDidChangeObject(*this, nullptr, ResultsChangeType::Delete, index, std::nullopt);
            for (std::size_t index : diff.insertions)
                m_delegate->controllerDidChangeObject(*this, index < d->rows.size() ? d->rows[index].object : nullptr,
                    ResultsChangeType::Insert, std::nullopt, index);
            m_delegate->controllerDidChangeContent(*this, diff);
        }
        return;
    }

    ResultRows result(plan.sorts);
    if (!placesChanges) {
        // The rows kept are read again, as many as before (all of them when
        // none are unread).
        detail::FetchPlan again = plan;
        if (d->unread > 0)
            again.limit = std::max<std::size_t>(d->rows.size(), 1);
        auto refetched = executor.fetchRows(again);
        if (!refetched) {
            detail::storeLog().write(LogType::Error, "results of " + m_request.entityName + " not updated: " + refetched.error().message);
            return;
        }
        result = std::move(*refetched);
    } else {
        // The rows that stay keep their order; each matching object goes
        // where a search of them puts it.
        ResultRows staying(plan.sorts);
        staying.reserve(d->rows.size());
        std::size_t next = 0;
        for (std::size_t index = 0; index < d->rows.size(); ++index) {
            if (next < named.size() && named[next] == index) {
                ++next;
                continue;
            }
            staying.appendFrom(d->rows, index);
        }
        std::vector<std::size_t> positions;
        place(staying, positions);
        result = withInserted(staying, matching, positions, plan.sorts);
    }
    // The change over the kept rows and the unread ones it touches: the
    // diff of the kept rows with the unread rows that left (at their old
    // indexes) and those that came (at their new ones) after them, each
    // index then put back where it is in the whole answer. The unread rows
    // the change leaves alone sort after every kept row, before and after,
    // in the same order: a row the change touches among them moves.
    const auto exactChange = [&](const std::vector<Identity>& keptBefore, const ResultRows& keptAfter) -> Result<ChangeDiff> {
        std::optional<detail::RowPlace> last;
        if (!keptAfter.empty())
            last = keptAfter.place(keptAfter.size() - 1);
        // The stored places of the rows that left, which the count sees.
        std::vector<detail::RowPlace> gone;
        for (std::size_t index : named) {
            if (!d->rows.identity(index).temporary)
                gone.push_back(d->rows.place(index));
        }
        for (const DeepRow& row : deepBefore)
            gone.push_back({ row.values.data(), false, row.identity.key });
        std::vector<std::size_t> deepAfter;
        for (std::size_t index = 0; index < past.size(); ++index) {
            const detail::RowPlace landing = past[index].place();
            auto between = executor.storedCountBetween(plan, last, landing);
            TOLVAN_TRY(between);
            std::size_t left = 0;
            for (const detail::RowPlace& row : gone) {
                if ((!last || detail::sortsBefore(*last, row, plan.sorts)) && detail::sortsBefore(row, landing, plan.sorts))
                    ++left;
            }
            deepAfter.push_back(keptAfter.size() + *between - std::min(left, *between) + index);
        }
        std::vector<Identity> oldList = keptBefore;
        for (const DeepRow& row : deepBefore)
            oldList.push_back(row.identity);
        std::vector<Identity> newList = keptAfter.identities();
        for (const Placed& placed : past)
            newList.push_back(ResultRows::identityOf(*placed.object));
        const auto oldIndex = [&](std::size_t index) {
            return index < keptBefore.size() ? index : deepBefore[index - keptBefore.size()].index;
        };
        const auto newIndex = [&](std::size_t index) { return index < keptAfter.size() ? index : deepAfter[index - keptAfter.size()]; };
        const ChangeDiff sparse = ChangeDiff::between(oldList, newList, updated);
        ChangeDiff whole;
        for (std::size_t index : sparse.deletions)
            whole.deletions.push_back(oldIndex(index));
        for (std::size_t index : sparse.insertions)
            whole.insertions.push_back(newIndex(index));
        std::unordered_set<std::size_t> moved;
        for (const auto& [from, to] : sparse.moves) {
            whole.moves.emplace_back(oldIndex(from), newIndex(to));
            moved.insert(from);
        }
        std::unordered_map<Identity, std::size_t, ResultRows::IdentityHash> inNew;
        for (std::size_t index = 0; index < newList.size(); ++index)
            inNew.emplace(newList[index], index);
        std::unordered_set<std::size_t> nowMoved;
        for (std::size_t index = 0; index < oldList.size(); ++index) {
            const auto found = inNew.find(oldList[index]);
            if (found == inNew.end() || moved.contains(index))
                continue;
            if (index >= keptBefore.size() || found->second >= keptAfter.size()) {
                whole.moves.emplace_back(oldIndex(index), newIndex(found->second));
                nowMoved.insert(index);
            }
        }
        for (std::size_t index : sparse.updates) {
            if (!nowMoved.contains(index))
                whole.updates.push_back(index);
        }
        std::sort(whole.deletions.begin(), whole.deletions.end(), std::greater<>());
        std::sort(whole.insertions.begin(), whole.insertions.end());
        std::sort(whole.moves.begin(), whole.moves.end(), [](const auto& lhs, const auto& rhs) { return lhs.second < rhs.second; });
        return whole;
    };

    std::optional<std::size_t> unread;
    std::vector<Identity> before = d->rows.identities();
    std::vector<Identity> after = result.identities();
    ChangeDiff diff;
    if (exact) {
        const auto placed = exactChange(before, result);
        if (!placed) {
            detail::storeLog().write(LogType::Error, "results of " + m_request.entityName + " not placed: " + placed.error().message);
            return;
        }
        diff = *placed;
        unread = d->unread - deepBefore.size() + past.size();
    } else {
        unread = unreadAfter(result.size());
        if (!unread)
            return;
        diff = ChangeDiff::between(before, after, updated);
        addUnreadChange(diff, before.size(), after.size(), *unread);
    }
    if (diff.isEmpty()) {
        // The same rows: objects made before stay with them.
        for (std::size_t index = 0; index < result.size(); ++index) {
            if (!result[index].object)
                result[index].object = d->rows[index].object;
        }
        d->rows = std::move(result);
        return;
    }
    if (m_delegate) {
        const std::size_t reads = d->reads;
        m_delegate->controllerWillChangeContent(*this);
        if (d->reads != reads) {
            contextDidChange(notice);
            return;
        }
    }
    d->unread = *unread;
    ResultRows old = std::move(d->rows);
    d->rows = std::move(result);
    if (!m_delegate)
        return;
    const auto objectIn = [](ResultRows& rows, std::size_t index) { return index < rows.size() ? rows[index].object : nullptr; };
    for (std::size_t index : diff.deletions)
        m_delegate->controllerDidChangeObject(*this, objectIn(old, index), ResultsChangeType::Delete, index, std::nullopt);
    for (std::size_t index : diff.insertions)
        m_delegate->controllerDidChangeObject(*this, objectIn(d->rows, index), ResultsChangeType::Insert, std::nullopt, index);
    for (const auto& [from, to] : diff.moves)
        m_delegate->controllerDidChangeObject(*this, objectIn(d->rows, to), ResultsChangeType::Move, from, to);
    if (!diff.updates.empty()) {
        std::unordered_map<Identity, std::size_t, ResultRows::IdentityHash> newIndex;
        for (std::size_t index : diff.updates)
            newIndex.emplace(before[index], 0);
        for (std::size_t index = 0; index < after.size(); ++index) {
            if (auto found = newIndex.find(after[index]); found != newIndex.end())
                found->second = index;
        }
        for (std::size_t index : diff.updates) {
            const std::size_t to = newIndex.at(before[index]);
            ManagedObject* object = old[index].object ? old[index].object : d->rows[to].object;
            m_delegate->controllerDidChangeObject(*this, object, ResultsChangeType::Update, index, to);
        }
    }
    m_delegate->controllerDidChangeContent(*this, diff);
}

void FetchedResultsController::addUnreadChange(ChangeDiff& diff, std::size_t keptBefore, std::size_t keptAfter, std::size_t unread) const
{
    // Unread rows were never seen: those that left are told as the last
    // ones, those that came as new last ones.
    const std::size_t before = d->unread;
    if (unread < before) {
        std::vector<std::size_t> deletions;
        for (std::size_t index = keptBefore + before; index-- > keptBefore + unread;)
            deletions.push_back(index);
        diff.deletions.insert(diff.deletions.begin(), deletions.begin(), deletions.end());
    } else {
        for (std::size_t index = keptAfter + before; index < keptAfter + unread; ++index)
            diff.insertions.push_back(index);
    }
}

} // namespace Platform
