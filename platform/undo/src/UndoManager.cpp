/*
 * Collects inverse actions in one open group, moves the group to the undo stack when the outermost
 * grouping level closes, and replays whole groups on undo and redo. The open group has a second
 * use: during a replay it gathers the inverses of the running actions, which then go to the
 * opposite stack. Observers are called synchronously at each step, so the order of state changes
 * and posts decides what they see.
 */
#include <Platform/UndoManager.h>

#include <Platform/DispatchQueue.h>
#include <Platform/Fatal.h>

#include <algorithm>

namespace Platform {

// Observers are kept apart from the manager so that a cancellable that
// outlives the manager still finds something to unregister from.
struct UndoManager::Observers {
    struct Entry {
        int id;
        // Shared, so the snapshot in post() keeps a callback alive even if it cancels itself while
        // running.
        std::shared_ptr<std::function<void(UndoNotice)>> observer;
    };
    std::vector<Entry> entries;
    int nextId { 1 };
};

UndoManager::UndoManager(DispatchQueue& loopQueue)
    : m_loopQueue(loopQueue)
    , m_observers(std::make_shared<Observers>())
{
}

UndoManager::UndoManager()
    : UndoManager(DispatchQueue::main())
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(std::function<void()> action)
{
    if (!isUndoRegistrationEnabled() || !action)
        return;
    // Comes before the grouping and clearing below: a replay needs no open group, and clearing
    // here would lose the remaining redo groups.
    if (m_isUndoing || m_isRedoing) {
        // replay() collects these into the opposite stack.
        m_openGroup.push_back(std::move(action));
        return;
    }
    // Has to precede the level check, since with event grouping it raises the level from 0 to 1.
    openAutomaticGroupIfNeeded();
    if (m_groupingLevel == 0)
        fatalError("UndoManager: registration outside of any undo group");
    m_openGroup.push_back(std::move(action));
    m_redoStack.clear();
}

void UndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void UndoManager::enableUndoRegistration()
{
    if (m_disableCount == 0)
        fatalError("UndoManager: enableUndoRegistration without a matching disable");
    --m_disableCount;
}

void UndoManager::beginUndoGrouping()
{
    // Nested groups only raise the level. Their actions share one flat group and undo together
    // with the outermost.
    ++m_groupingLevel;
    if (m_groupingLevel == 1)
        post(UndoNotice::DidOpenGroup);
}

void UndoManager::endUndoGrouping()
{
    if (m_groupingLevel == 0)
        fatalError("UndoManager: endUndoGrouping without an open group");
    --m_groupingLevel;
    if (m_groupingLevel > 0)
        return;
    m_automaticGroupOpen = false;
    // An empty group leaves no undo step, though its closing is still posted.
    if (!m_openGroup.empty())
        m_undoStack.push_back(std::exchange(m_openGroup, {}));
    post(UndoNotice::DidCloseGroup);
}

bool UndoManager::canUndo() const
{
    // The open group counts because undo() closes the event's group first. During a replay it
    // holds inverses meant for the opposite stack, so it is left out.
    return !m_undoStack.empty() || (m_groupingLevel > 0 && !m_openGroup.empty() && !m_isUndoing && !m_isRedoing);
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

void UndoManager::undo()
{
    closeOpenGroups();
    replay(m_undoStack, UndoNotice::WillUndo, UndoNotice::DidUndo, m_isUndoing);
}

void UndoManager::redo()
{
    closeOpenGroups();
    replay(m_redoStack, UndoNotice::WillRedo, UndoNotice::DidRedo, m_isRedoing);
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    m_openGroup.clear();
}

AnyCancellable UndoManager::observe(std::function<void(UndoNotice)> observer)
{
    const int id = m_observers->nextId++;
    m_observers->entries.push_back({ id, std::make_shared<std::function<void(UndoNotice)>>(std::move(observer)) });
    return AnyCancellable([weak = std::weak_ptr<Observers>(m_observers), id] {
        if (auto observers = weak.lock())
            std::erase_if(observers->entries, [id](const Observers::Entry& entry) { return entry.id == id; });
    });
}

void UndoManager::openAutomaticGroupIfNeeded()
{
    if (!m_groupsByEvent || m_groupingLevel > 0)
        return;
    beginUndoGrouping();
    m_automaticGroupOpen = true;
    m_loopQueue.async([token = m_guard.token()] {
        if (UndoManager* self = token.get())
            self->closeAutomaticGroup();
    });
}

// May run after its group is gone. If a change, an undo and another change share a turn, two
// closes are queued: the first closes the second group, the other finds the flag cleared.
void UndoManager::closeAutomaticGroup()
{
    // A manual group still open at the end of the turn stays its owner's to close.
    if (m_automaticGroupOpen && m_groupingLevel == 1)
        endUndoGrouping();
}

void UndoManager::closeOpenGroups()
{
    if (m_groupingLevel == 0)
        return;
    if (m_automaticGroupOpen && m_groupingLevel == 1) {
        endUndoGrouping();
        return;
    }
    fatalError("UndoManager: undo or redo while a manual undo group is open");
}

void UndoManager::replay(std::vector<Group>& from, UndoNotice will, UndoNotice did, bool& flag)
{
    if (from.empty() || m_isUndoing || m_isRedoing)
        return;
    // Taken off the stack before running, so actions that change the stacks cannot disturb the
    // loop.
    Group group = std::move(from.back());
    from.pop_back();
    post(will);
    flag = true;
    m_openGroup.clear();
    // Newest first: after "a", "b", "c" the inverses are set "a", set "b", so the text goes back
    // through "b" to "a".
    for (auto action = group.rbegin(); action != group.rend(); ++action)
        (*action)();
    flag = false;
    Group inverse = std::exchange(m_openGroup, {});
    if (!inverse.empty()) {
        auto& to = (&from == &m_undoStack) ? m_redoStack : m_undoStack;
        to.push_back(std::move(inverse));
    }
    // Posted after the push and with the flag down, so an observer already sees the new canUndo()
    // and canRedo().
    post(did);
}

void UndoManager::post(UndoNotice notice)
{
    // A copy, so an observer may cancel itself or others while being called.
    const auto entries = m_observers->entries;
    for (const auto& entry : entries) {
        const bool stillRegistered = std::any_of(m_observers->entries.begin(), m_observers->entries.end(),
            [&](const Observers::Entry& current) { return current.id == entry.id; });
        if (stillRegistered)
            (*entry.observer)(notice);
    }
}

} // namespace Platform
