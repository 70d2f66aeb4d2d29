#pragma once

#include <Platform/Cancellable.h>
#include <Platform/WeakGuard.h>

#include <functional>
#include <memory>
#include <vector>

namespace Platform {

class DispatchQueue;

// What an undo manager tells its observers, in the order the events happen.
enum class UndoNotice { DidOpenGroup, DidCloseGroup, WillUndo, DidUndo, WillRedo, DidRedo };

// Records inverse actions in groups and replays them. While grouping by event
// (the default) the first registration opens a group that closes when the
// loop queue next turns, so everything one user action changes undoes as one.
// An action registered while undoing goes to the redo stack, and one
// registered while redoing back to the undo stack; any other registration
// clears the redo stack.
//
// Thread: used only on its loop queue (the main queue for the shared one).
// Misuse that would corrupt the stacks (undo inside an open manual group,
// unbalanced endUndoGrouping or enableUndoRegistration, registering outside
// any group with event grouping off) is a programming error and fatal.
class UndoManager {
public:
    // The loop queue closes the per-event groups; it must outlive the manager.
    explicit UndoManager(DispatchQueue& loopQueue);
    UndoManager();
    ~UndoManager();
    UndoManager(const UndoManager&) = delete;
    UndoManager& operator=(const UndoManager&) = delete;

    void registerUndo(std::function<void()> action);

    // Nested: registration is on again after as many enables as disables.
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool groupsByEvent) { m_groupsByEvent = groupsByEvent; }
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const { return m_groupingLevel; }

    bool canUndo() const;
    bool canRedo() const;
    bool isUndoing() const { return m_isUndoing; }
    bool isRedoing() const { return m_isRedoing; }
    // Closes the group of the current event first, then undoes the newest group.
    void undo();
    void redo();
    void removeAllActions();

    AnyCancellable observe(std::function<void(UndoNotice)> observer);

private:
    using Group = std::vector<std::function<void()>>;
    struct Observers;

    void openAutomaticGroupIfNeeded();
    void closeAutomaticGroup();
    void closeOpenGroups();
    void replay(std::vector<Group>& from, UndoNotice will, UndoNotice did, bool& flag);
    void post(UndoNotice notice);

    DispatchQueue& m_loopQueue;
    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_openGroup;
    int m_groupingLevel { 0 };
    int m_disableCount { 0 };
    bool m_groupsByEvent { true };
    bool m_automaticGroupOpen { false };
    bool m_isUndoing { false };
    bool m_isRedoing { false };
    std::shared_ptr<Observers> m_observers;
    // Last, so the end-of-turn callback finds the manager gone before any member goes.
    WeakGuard<UndoManager> m_guard { this };
};

} // namespace Platform
