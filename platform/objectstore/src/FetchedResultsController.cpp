#include <Platform/FetchedResultsController.h>

#include "ContextState.h"
#include "FetchExecutor.h"
#include "ObjectAccess.h"
#include "StoreLog.h"

#include <Platform/DispatchQueue.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>

namespace Platform {

namespace {

// Past this many changed objects a fresh fetch beats placing each one.
constexpr std::size_t kMaximumPlacedChanges = 256;

// Results at least this long free their tables away from the controller's queue.
constexpr std::size_t kTablesReleasedElsewhere = 4096;

// Made on first use and kept to the end of the process: a controller
// destroyed as the process ends may still hand it tables.
DispatchQueue& tablesReleaseQueue()
{
    static DispatchQueue& queue = *makeSerialQueue(queueLabel("results-release"), QueuePriority::Background).release();
    return queue;
}

} // namespace

struct FetchedResultsController::Plan {
    detail::FetchPlan plan;
};

FetchedResultsController::FetchedResultsController(ManagedObjectContext& context, FetchRequest request)
    : m_context(context)
    , m_request(std::move(request))
{
}

FetchedResultsController::~FetchedResultsController()
{
    // Nothing reaches the tables once the subscription is gone.
    m_subscription = {};
    if (m_members.size() < kTablesReleasedElsewhere)
        return;
    // They hold addresses only, never read again: their nodes are freed on a
    // queue of their own, so that closing a long list (or opening another)
    // does not cost the controller's queue tens of milliseconds of frees.
    struct Tables {
        std::vector<ManagedObject*> objects;
        std::unordered_set<const ManagedObject*> members;
        std::unordered_map<const ManagedObject*, std::size_t> index;
    };
    auto tables = std::make_shared<Tables>(Tables { std::move(m_objects), std::move(m_members), std::move(m_index) });
    tablesReleaseQueue().async([tables = std::move(tables)]() mutable { tables.reset(); });
}

Status FetchedResultsController::performFetch()
{
    m_objects.clear();
    m_members.clear();
    m_index.clear();
    m_plan.reset();
    auto plan = detail::makeFetchPlan(m_context.model(), m_request);
    TOLVAN_TRY(plan);
    auto objects = m_context.fetch(m_request);
    TOLVAN_TRY(objects);
    m_plan = std::make_unique<Plan>(Plan { std::move(*plan) });
    adopt(std::move(*objects));
    m_subscription = m_context.observeObjectsDidChange([this](const ObjectsDidChangeNotice& notice) { contextDidChange(notice); });
    return {};
}

void FetchedResultsController::adopt(std::vector<ManagedObject*> objects)
{
    m_objects = std::move(objects);
    m_index.clear();
    m_members.clear();
    m_members.reserve(m_objects.size());
    m_members.insert(m_objects.begin(), m_objects.end());
}

std::optional<std::size_t> FetchedResultsController::indexOf(const ManagedObject& object) const
{
    if (m_index.size() != m_objects.size()) {
        m_index.clear();
        for (std::size_t index = 0; index < m_objects.size(); ++index)
            m_index.emplace(m_objects[index], index);
    }
    auto found = m_index.find(&object);
    if (found == m_index.end())
        return std::nullopt;
    return found->second;
}

std::optional<std::vector<ManagedObject*>> FetchedResultsController::updatedResult(const ObjectsDidChangeNotice& notice)
{
    const detail::FetchPlan& plan = m_plan->plan;
    detail::ContextState& state = *m_context.d;
    detail::FetchExecutor executor(state);

    std::vector<ManagedObject*> candidates;
    std::unordered_set<const ManagedObject*> leaving;
    const auto consider = [&](const std::vector<ManagedObject*>& objects) {
        for (ManagedObject* object : objects) {
            if (!plan.covers(*object) || !leaving.insert(object).second)
                continue;
            if (detail::ObjectAccess::isLive(*object) && !object->isDeleted())
                candidates.push_back(object);
        }
    };
    for (ManagedObject* object : notice.deleted)
        leaving.insert(object);
    consider(notice.inserted);
    consider(notice.updated);
    consider(notice.refreshed);
    if (leaving.empty())
        return std::nullopt;

    if (plan.limit > 0 || plan.offset > 0 || candidates.size() > kMaximumPlacedChanges) {
        auto refetched = m_context.fetch(m_request);
        if (!refetched) {
            detail::storeLog().write(LogType::Error, "results of " + m_request.entityName + " not updated: " + refetched.error().message);
            return std::nullopt;
        }
        return std::move(*refetched);
    }

    std::vector<ManagedObject*> result;
    result.reserve(m_objects.size() + candidates.size());
    for (ManagedObject* object : m_objects) {
        if (!leaving.contains(object))
            result.push_back(object);
    }
    std::vector<ManagedObject*> matching;
    for (ManagedObject* object : candidates) {
        if (executor.matches(plan, *object))
            matching.push_back(object);
    }
    executor.sort(matching, plan.sorts);
    // Unchanged objects keep their order, so each changed one finds its place
    // by binary search (touching a few rows, not the whole result).
    auto from = result.begin();
    for (ManagedObject* object : matching) {
        auto place = std::upper_bound(from, result.end(), object,
            [&](ManagedObject* value, ManagedObject* element) { return executor.isBefore(*value, *element, plan.sorts); });
        from = result.insert(place, object) + 1;
    }
    return result;
}

// The common change - new objects, none of them shown yet, while nothing
// shown changed (a capture into a long history) - costs the changed objects
// and a search from the top, not the whole result. Anything else takes the
// general road below. False when this road does not apply.
bool FetchedResultsController::insertOutsiders(const ObjectsDidChangeNotice& notice)
{
    const detail::FetchPlan& plan = m_plan->plan;
    if (plan.limit > 0 || plan.offset > 0)
        return false;
    const auto shown = [&](const ManagedObject* object) { return plan.covers(*object) && m_members.contains(object); };
    for (const auto* list : { &notice.deleted, &notice.inserted, &notice.updated, &notice.refreshed }) {
        if (list->size() > kMaximumPlacedChanges || std::any_of(list->begin(), list->end(), shown))
            return false;
    }
    detail::FetchExecutor executor(*m_context.d);
    std::vector<ManagedObject*> matching;
    std::unordered_set<const ManagedObject*> seen;
    for (const auto* list : { &notice.inserted, &notice.updated, &notice.refreshed }) {
        for (ManagedObject* object : *list) {
            if (!plan.covers(*object) || !seen.insert(object).second)
                continue;
            if (detail::ObjectAccess::isLive(*object) && !object->isDeleted() && executor.matches(plan, *object))
                matching.push_back(object);
        }
    }
    if (matching.empty())
        return true;
    executor.sort(matching, plan.sorts);
    // Each place is the first element the object sorts before, found by
    // galloping from the previous place: an object that belongs on top
    // touches one row.
    const auto before = [&](ManagedObject* value, ManagedObject* element) { return executor.isBefore(*value, *element, plan.sorts); };
    std::vector<std::size_t> places;
    places.reserve(matching.size());
    std::size_t from = 0;
    for (ManagedObject* object : matching) {
        std::size_t low = from;
        std::size_t step = 1;
        std::size_t high = low;
        while (high < m_objects.size() && !before(object, m_objects[high])) {
            low = high + 1;
            high = low + step;
            step *= 2;
        }
        high = std::min(high, m_objects.size());
        const auto place = std::upper_bound(m_objects.begin() + static_cast<std::ptrdiff_t>(low),
            m_objects.begin() + static_cast<std::ptrdiff_t>(high), object, before);
        from = static_cast<std::size_t>(place - m_objects.begin());
        places.push_back(from);
    }
    ChangeDiff diff;
    for (std::size_t index = 0; index < places.size(); ++index)
        diff.insertions.push_back(places[index] + index);
    if (m_delegate)
        m_delegate->controllerWillChangeContent(*this);
    if (matching.size() == 1) {
        m_objects.insert(m_objects.begin() + static_cast<std::ptrdiff_t>(places.front()), matching.front());
    } else {
        std::vector<ManagedObject*> merged;
        merged.reserve(m_objects.size() + matching.size());
        std::size_t next = 0;
        for (std::size_t index = 0; index < matching.size(); ++index) {
            merged.insert(merged.end(), m_objects.begin() + static_cast<std::ptrdiff_t>(next),
                m_objects.begin() + static_cast<std::ptrdiff_t>(places[index]));
            merged.push_back(matching[index]);
            next = places[index];
        }
        merged.insert(merged.end(), m_objects.begin() + static_cast<std::ptrdiff_t>(next), m_objects.end());
        m_objects = std::move(merged);
    }
    m_members.insert(matching.begin(), matching.end());
    m_index.clear();
    // Nothing left or moved, so the old list is not needed for the report.
    report({}, diff);
    return true;
}

void FetchedResultsController::contextDidChange(const ObjectsDidChangeNotice& notice)
{
    if (!m_plan)
        return;
    if (insertOutsiders(notice))
        return;
    auto result = updatedResult(notice);
    if (!result)
        return;
    std::unordered_set<ManagedObject*> changed(notice.updated.begin(), notice.updated.end());
    changed.insert(notice.refreshed.begin(), notice.refreshed.end());
    ChangeDiff diff = ChangeDiff::between(m_objects, *result, changed);
    if (diff.isEmpty())
        return;
    // The delegate hears "will change" while the old result still stands.
    if (m_delegate)
        m_delegate->controllerWillChangeContent(*this);
    std::vector<ManagedObject*> before = std::move(m_objects);
    m_objects = std::move(*result);
    m_index.clear();
    for (std::size_t index : diff.deletions)
        m_members.erase(before[index]);
    for (std::size_t index : diff.insertions)
        m_members.insert(m_objects[index]);
    report(before, diff);
}

void FetchedResultsController::report(const std::vector<ManagedObject*>& before, const ChangeDiff& diff)
{
    if (!m_delegate)
        return;
    for (std::size_t index : diff.deletions)
        m_delegate->controllerDidChangeObject(*this, *before[index], ResultsChangeType::Delete, index, std::nullopt);
    for (std::size_t index : diff.insertions)
        m_delegate->controllerDidChangeObject(*this, *m_objects[index], ResultsChangeType::Insert, std::nullopt, index);
    for (const auto& [from, to] : diff.moves)
        m_delegate->controllerDidChangeObject(*this, *m_objects[to], ResultsChangeType::Move, from, to);
    for (std::size_t index : diff.updates) {
        ManagedObject& object = *before[index];
        m_delegate->controllerDidChangeObject(*this, object, ResultsChangeType::Update, index, indexOf(object));
    }
    m_delegate->controllerDidChangeContent(*this, diff);
}

} // namespace Platform
