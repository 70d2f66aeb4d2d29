#pragma once

#include <Platform/Value.h>

#include <functional>
#include <unordered_set>

namespace Platform {
class ManagedObject;
struct AttributeDescription;
struct RelationshipDescription;
} // namespace Platform

namespace Platform::detail {

class ContextState;
struct DeletionSnapshot;
struct ObjectStorage;

enum class UndoRecording { Record, Skip };

// Every change to a context's objects goes through here: it keeps both sides
// of a relationship in step, applies delete rules, marks what changed for
// save and for the next objects-did-change notice, and records each step's
// inverse with the undo manager (while registration is on). Undo and redo
// replay those inverse steps through the same functions, so they are
// changes like any other.
class ChangeRecorder {
public:
    explicit ChangeRecorder(ContextState& state)
        : m_state(state)
    {
    }

    // -- operations of the public API --
    void setAttribute(ManagedObject& object, const AttributeDescription& attribute, Value value, UndoRecording recording);
    void setToOne(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject* target);
    void addMember(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject& member);
    void removeMember(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject& member);
    // Announces a freshly made object (already registered) as inserted.
    void noteInserted(ManagedObject& object);
    void deleteObject(ManagedObject& object);

private:
    // Single steps; each records its own inverse.
    void writeAttribute(ManagedObject& object, const AttributeDescription& attribute, Value value, UndoRecording recording);
    void writeToOne(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject* target);
    bool writeMembership(ManagedObject& object, const RelationshipDescription& relationship, ManagedObject& member, bool add);
    void markDeleted(ManagedObject& object);
    void detach(ManagedObject& object);
    // Undoes a deletion or an undone insertion; a saved deletion comes back
    // from its snapshot.
    void restore(ManagedObject& object, const DeletionSnapshot* snapshot = nullptr);
    void restoreValues(ManagedObject& object, const DeletionSnapshot& snapshot);
    // Undoes an insertion: detaches an unsaved object, deletes a saved one.
    void remove(ManagedObject& object);
    void registerUndo(std::function<void(ChangeRecorder&)> action);
    // Relationship upkeep and delete rules never read attribute values.
    ObjectStorage& relations(ManagedObject& object);

    ContextState& m_state;
    std::unordered_set<ManagedObject*> m_deleting;
};

} // namespace Platform::detail
