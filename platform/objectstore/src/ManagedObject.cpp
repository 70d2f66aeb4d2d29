/*
 * Implements the managed object's side of the store: reading and changing properties by key,
 * telling its state and loading its data on first use. Reads go through storage(), which has the
 * ObjectLoader fill a fault before a slot is touched. Changes are checked here and then handed to
 * a ChangeRecorder, so the context learns of them. The typed accessors treat a wrong key as a
 * programming error and end the process, while valueForKey() and setValueForKey() answer an error.
 * Once an object has left its context, changes to it are refused or dropped.
 */
#include <Platform/ManagedObject.h>

#include "ChangeRecorder.h"
#include "ContextState.h"
#include "ObjectLoader.h"
#include "ObjectPool.h"
#include "ObjectStorage.h"
#include "StoreLog.h"

#include <Platform/EntityDescription.h>
#include <Platform/Fatal.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ObjectStoreError.h>

namespace Platform {

namespace {

// Slots are ints in the entity description, while the storage vectors are indexed by size_t.
std::size_t slotOf(int slot)
{
    return static_cast<std::size_t>(slot);
}

// Being noreturn, it lets callers use the description pointer right after their check, and lets
// committedValue() end without a return.
[[noreturn]] void failKey(const ManagedObject& object, std::string_view key, const char* what)
{
    fatalError("ManagedObject: " + object.entity().name() + " has no " + what + " '" + std::string(key) + "'");
}

// The recoverable counterpart of failKey(), for the methods that answer a Result or Status.
Error unknownKey(const ManagedObject& object, std::string_view key)
{
    return objectStoreError(ObjectStoreErrorCode::UnknownKey,
        "entity " + object.entity().name() + " has no property '" + std::string(key) + "'");
}

} // namespace

// Objects come from a pool. The operator delete below passes the block's size back, so both must
// keep naming the same pool.
void* ManagedObject::operator new(std::size_t size)
{
    return detail::ObjectPool::allocate(size);
}

void ManagedObject::operator delete(void* block, std::size_t size) noexcept
{
    detail::ObjectPool::release(block, size);
}

namespace detail {

// A copy shares the batch and adds one to its count; copying an empty reference stays empty.
FaultBatchRef::FaultBatchRef(const FaultBatchRef& other) noexcept
    : m_batch(other.m_batch)
{
    if (m_batch)
        ++m_batch->references;
}

FaultBatchRef& FaultBatchRef::operator=(const FaultBatchRef& other) noexcept
{
    if (other.m_batch)
        ++other.m_batch->references;
    reset();
    m_batch = other.m_batch;
    return *this;
}

FaultBatchRef::~FaultBatchRef()
{
    reset();
}

// A new batch starts with a count of 1, which belongs to the returned reference.
FaultBatchRef FaultBatchRef::make()
{
    FaultBatchRef made;
    made.m_batch = new FaultBatch;
    made.m_batch->references = 1;
    return made;
}

// Drops this reference's share; the last one deletes the batch. The pointer is cleared afterwards,
// so a second call, such as the destructor's, does nothing.
void FaultBatchRef::reset() noexcept
{
    if (m_batch && --m_batch->references == 0)
        delete m_batch;
    m_batch = nullptr;
}

} // namespace detail

ManagedObject::ManagedObject() = default;
ManagedObject::~ManagedObject() = default;

ManagedObjectContext* ManagedObject::managedObjectContext() const
{
    // The context is its state's: a registry of many objects keeps one
    // pointer less per object.
    return isLive() && m_state ? m_state->context : nullptr;
}

bool ManagedObject::isInserted() const
{
    return m_lifecycle == Lifecycle::Inserted;
}

// Only an object in the Persistent state counts as updated; a new object with values set is
// inserted, not updated.
bool ManagedObject::isUpdated() const
{
    return m_lifecycle == Lifecycle::Persistent && hasChanges();
}

bool ManagedObject::isDeleted() const
{
    return m_lifecycle == Lifecycle::Deleted || m_lifecycle == Lifecycle::Removed;
}

// An object is a fault until its attributes are loaded. It can have storage and still be one, for
// example when only relationship changes are held so far.
bool ManagedObject::isFault() const
{
    // An object that left its context has nothing left to load.
    if (!m_storage)
        return isLive();
    return !m_storage->attributesLoaded;
}

// An object that was never given to a context has no state and so no changes.
bool ManagedObject::hasChanges() const
{
    return m_state && m_state->hasChanges(*this);
}

// The gate to the object's data, const for callers although it may load. Storage with loaded
// attributes is returned at once. A released object without storage gets one from
// makeReleasedStorage(), so it can still be read without asking the store; in the other cases the
// loader fulfils the fault. An object no context has made ends the process.
detail::ObjectStorage& ManagedObject::storage() const
{
    if (!m_storage || !m_storage->attributesLoaded) {
        if (!m_state)
            fatalError("ManagedObject: objects are made by a context (insertNewObject, fetch)");
        if (!m_storage && !isLive())
            m_storage = m_state->makeReleasedStorage(entity());
        else
            detail::ObjectLoader(*m_state).fulfill(const_cast<ManagedObject&>(*this));
    }
    return *m_storage;
}

// Relationships are answered as object ids, not pointers: a to-one as one id or a null value, a
// to-many as a list of ids. Reading a to-many this way loads its members through objects().
Result<Value> ManagedObject::valueForKey(std::string_view key) const
{
    const EntityDescription& description = entity();
    if (const AttributeDescription* attribute = description.attribute(key))
        return storage().current[slotOf(attribute->slot)];
    if (const RelationshipDescription* relationship = description.relationship(key)) {
        if (!relationship->isToMany) {
            ManagedObject* target = object(key);
            return target ? Value(target->objectID()) : Value();
        }
        std::vector<ObjectID> ids;
        for (ManagedObject* member : objects(key))
            ids.push_back(member->objectID());
        return Value(std::move(ids));
    }
    return unknownKey(*this, key);
}

// Checks the whole value before recording anything, so an error leaves the property as it was.
// Unlike setValue(), it answers an error for an unknown key, a value that cannot be coerced and an
// object outside a context.
Status ManagedObject::setValueForKey(std::string_view key, Value newValue)
{
    if (!isLive() || !m_state)
        return objectStoreError(ObjectStoreErrorCode::InvalidState, description().toStdString() + " is not in a context");
    const EntityDescription& description = entity();
    if (const AttributeDescription* attribute = description.attribute(key)) {
        auto coerced = attribute->coerce(std::move(newValue));
        TOLVAN_TRY(coerced);
        detail::ChangeRecorder(*m_state).setAttribute(*this, *attribute, std::move(*coerced), detail::UndoRecording::Record);
        return {};
    }
    const RelationshipDescription* relationship = description.relationship(key);
    if (!relationship)
        return unknownKey(*this, key);
    // An id must be valid, come from the same store and name the destination entity or one of its
    // subentities. It is checked here because the recorder receives pointers, not ids.
    const auto resolve = [&](const ObjectID& id) -> Result<ManagedObject*> {
        if (!id.isValid() || id.storeTag() != m_state->storeTag() || !id.entity().isKindOf(*relationship->destinationEntity)) {
            return objectStoreError(ObjectStoreErrorCode::TypeMismatch,
                "relationship " + description.name() + "." + relationship->name + " cannot point to " + id.description().toStdString());
        }
        return m_state->context->objectWithID(id);
    };
    if (!relationship->isToMany) {
        // A null value clears a to-one relationship. For a to-many, further down, null acts as an
        // empty list and removes the members.
        if (newValue.isNull()) {
            detail::ChangeRecorder(*m_state).setToOne(*this, *relationship, nullptr);
            return {};
        }
        auto id = newValue.object();
        if (!id)
            return objectStoreError(ObjectStoreErrorCode::TypeMismatch, "a to-one relationship takes an object id");
        auto target = resolve(*id);
        TOLVAN_TRY(target);
        detail::ChangeRecorder(*m_state).setToOne(*this, *relationship, *target);
        return {};
    }
    const std::vector<ObjectID>* ids = newValue.objects();
    if (!ids && !newValue.isNull())
        return objectStoreError(ObjectStoreErrorCode::TypeMismatch, "a to-many relationship takes a list of object ids");
    // The ids are resolved before the first change, so a wrong id late in the list cannot leave
    // the relationship half replaced.
    std::vector<ManagedObject*> wanted;
    for (const ObjectID& id : ids ? *ids : std::vector<ObjectID>()) {
        auto target = resolve(id);
        TOLVAN_TRY(target);
        wanted.push_back(*target);
    }
    detail::ChangeRecorder recorder(*m_state);
    // Replaces the members by difference: with A and B as members and B and C wanted, A is
    // removed, then B and C are passed to addMember(). objects() returns a copy, so removing
    // members does not disturb this loop.
    for (ManagedObject* member : objects(key)) {
        if (std::find(wanted.begin(), wanted.end(), member) == wanted.end())
            recorder.removeMember(*this, *relationship, *member);
    }
    for (ManagedObject* member : wanted)
        recorder.addMember(*this, *relationship, *member);
    return {};
}

// For attributes only; a relationship key ends the process just like an unknown one. Reading the
// value of a fault loads it.
Value ManagedObject::value(std::string_view key) const
{
    const AttributeDescription* attribute = entity().attribute(key);
    if (!attribute)
        failKey(*this, key, "attribute");
    return storage().current[slotOf(attribute->slot)];
}

// The key and the type are checked before the object's state, so a wrong call ends the process
// even on an object that has left its context. Only a correct change to such an object is logged
// and dropped.
void ManagedObject::setValue(std::string_view key, Value newValue)
{
    const AttributeDescription* attribute = entity().attribute(key);
    if (!attribute)
        failKey(*this, key, "attribute");
    auto coerced = attribute->coerce(std::move(newValue));
    if (!coerced)
        fatalError("ManagedObject: " + coerced.error().message);
    if (!isLive()) {
        detail::storeLog().write(LogType::Error, "change to " + description().toStdString() + " after it left its context ignored");
        return;
    }
    detail::ChangeRecorder(*m_state).setAttribute(*this, *attribute, std::move(*coerced), detail::UndoRecording::Record);
}

// Records the change as setValue() does, but without an undo action. On an object that has left
// its context it does nothing and logs nothing.
void ManagedObject::setPrimitiveValue(std::string_view key, Value newValue)
{
    const AttributeDescription* attribute = entity().attribute(key);
    if (!attribute)
        failKey(*this, key, "attribute");
    auto coerced = attribute->coerce(std::move(newValue));
    if (!coerced)
        fatalError("ManagedObject: " + coerced.error().message);
    if (!isLive())
        return;
    detail::ChangeRecorder(*m_state).setAttribute(*this, *attribute, std::move(*coerced), detail::UndoRecording::Skip);
}

// Null when the relationship is empty. Reading it on a fault loads this object's data first.
ManagedObject* ManagedObject::object(std::string_view key) const
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || relationship->isToMany)
        failKey(*this, key, "to-one relationship");
    return storage().currentToOne[slotOf(relationship->slot)];
}

// A null target clears the relationship. Targets are compared by context state, because an object
// of another context is a different object even when it stands for the same row.
void ManagedObject::setObject(std::string_view key, ManagedObject* target)
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || relationship->isToMany)
        failKey(*this, key, "to-one relationship");
    if (target && (target->m_state != m_state || !target->entity().isKindOf(*relationship->destinationEntity)))
        fatalError("ManagedObject: " + entity().name() + "." + relationship->name + " cannot point to "
            + target->description().toStdString() + " (another context or entity)");
    if (!isLive()) {
        detail::storeLog().write(LogType::Error, "change to " + description().toStdString() + " after it left its context ignored");
        return;
    }
    detail::ChangeRecorder(*m_state).setToOne(*this, *relationship, target);
}

// Returns a copy of the member list, so callers may change the relationship while they walk it.
std::vector<ManagedObject*> ManagedObject::objects(std::string_view key) const
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || !relationship->isToMany)
        failKey(*this, key, "to-many relationship");
    auto& self = const_cast<ManagedObject&>(*this);
    // Must come before ensureLoaded() and the slot access below: it makes sure that m_storage
    // exists.
    storage();
    detail::ObjectLoader(*m_state).ensureLoaded(self, *relationship);
    return m_storage->toMany[slotOf(relationship->slot)].current.toVector();
}

// A member from another context or of the wrong entity ends the process. If either of the two
// objects has left the context, the change is logged and dropped.
void ManagedObject::addObject(std::string_view key, ManagedObject& member)
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || !relationship->isToMany)
        failKey(*this, key, "to-many relationship");
    if (member.m_state != m_state || !member.entity().isKindOf(*relationship->destinationEntity))
        fatalError("ManagedObject: " + entity().name() + "." + relationship->name + " cannot hold "
            + member.description().toStdString() + " (another context or entity)");
    if (!isLive() || !member.isLive()) {
        detail::storeLog().write(LogType::Error, "change to " + description().toStdString() + " after it left its context ignored");
        return;
    }
    detail::ChangeRecorder(*m_state).addMember(*this, *relationship, member);
}

// More lenient than addObject(): a member of another context cannot be in the relationship, so
// there is nothing to remove and the call returns quietly.
void ManagedObject::removeObject(std::string_view key, ManagedObject& member)
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || !relationship->isToMany)
        failKey(*this, key, "to-many relationship");
    if (!isLive() || member.m_state != m_state)
        return;
    detail::ChangeRecorder(*m_state).removeMember(*this, *relationship, member);
}

// Asks the loader about this one member instead of going through objects(). A failed lookup is
// logged and answered as false, so false does not prove that the object is not a member.
bool ManagedObject::containsObject(std::string_view key, const ManagedObject& member) const
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || !relationship->isToMany)
        failKey(*this, key, "to-many relationship");
    storage();
    if (member.m_state != m_state)
        return false;
    auto stored = detail::ObjectLoader(*m_state).isMember(*this, *relationship, member);
    if (!stored) {
        detail::storeLog().write(LogType::Error, "cannot look up " + relationship->name + " of " + description().toStdString()
                + ": " + stored.error().message);
        return false;
    }
    return *stored;
}

// Tries the cheapest answer first: a loaded member list, then unsaved additions, and only then a
// bounded look at the stored keys. A failed lookup is logged and answered as false.
bool ManagedObject::hasObjects(std::string_view key) const
{
    const RelationshipDescription* relationship = entity().relationship(key);
    if (!relationship || !relationship->isToMany)
        failKey(*this, key, "to-many relationship");
    const detail::ToManyState& state = storage().toMany[slotOf(relationship->slot)];
    if (state.loaded)
        return !state.current.empty();
    if (!state.added.empty())
        return true;
    // One stored member more than the unsaved removals is enough to know.
    auto keys = detail::ObjectLoader(*m_state).someStoredMemberKeys(*this, *relationship, state.removed.size() + 1);
    if (!keys) {
        detail::storeLog().write(LogType::Error, "cannot look up " + relationship->name + " of " + description().toStdString()
                + ": " + keys.error().message);
        return false;
    }
    // With stored members 4 and 7 removed but not saved, up to three keys are asked for. If 4, 7
    // and 9 come back, 9 is left and the answer is true; if only 4 and 7 come back, it is false.
    bool anyLeft = false;
    for (qint64 memberKey : *keys) {
        bool removed = false;
        state.removed.forEach([&](ManagedObject* member) {
            // A member with a temporary id has no stored key yet, so it cannot match one of these
            // rows.
            removed = removed || (!member->m_id.isTemporary() && member->m_id.key() == memberKey);
        });
        anyLeft = anyLeft || !removed;
    }
    return anyLeft;
}

// Names attributes first, then relationships, in the entity's order. An object without storage has
// nothing changed, and asking does not load it.
std::vector<std::string> ManagedObject::changedKeys() const
{
    std::vector<std::string> keys;
    if (!m_storage)
        return keys;
    const bool inserted = m_lifecycle == Lifecycle::Inserted;
    const detail::ObjectStorage& state = *m_storage;
    for (const AttributeDescription* attribute : entity().attributes()) {
        const std::size_t slot = slotOf(attribute->slot);
        // A new object has no saved state to differ from, so its non-null values count as changed:
        // with a title set and a null note, only the title is named. For other objects the
        // per-slot flags decide.
        if (inserted ? !state.current[slot].isNull() : state.changedAttributes[slot])
            keys.push_back(attribute->name);
    }
    for (const RelationshipDescription* relationship : entity().relationships()) {
        const std::size_t slot = slotOf(relationship->slot);
        bool changed = false;
        if (relationship->isToMany) {
            const auto& toMany = state.toMany[slot];
            // A to-many relationship has no flag; it counts as changed while it holds unsaved
            // additions or removals.
            changed = !toMany.added.empty() || !toMany.removed.empty();
        } else {
            changed = inserted ? state.currentToOne[slot] != nullptr : state.changedToOne[slot];
        }
        if (changed)
            keys.push_back(relationship->name);
    }
    return keys;
}

// Pairs the changed keys with their current values. A changed to-many appears with its full list
// of ids, not just the difference, which loads its members.
std::map<std::string, Value> ManagedObject::changedValues() const
{
    std::map<std::string, Value> values;
    for (const std::string& key : changedKeys()) {
        auto current = valueForKey(key);
        if (current)
            values.emplace(key, std::move(*current));
    }
    return values;
}

// Answers the value before the unsaved changes, which rollback() also restores. A to-many key is
// refused like an unknown one.
Value ManagedObject::committedValue(std::string_view key) const
{
    const EntityDescription& description = entity();
    if (const AttributeDescription* attribute = description.attribute(key))
        return storage().committed[slotOf(attribute->slot)];
    if (const RelationshipDescription* relationship = description.relationship(key); relationship && !relationship->isToMany) {
        ManagedObject* target = storage().committedToOne[slotOf(relationship->slot)];
        return target ? Value(target->objectID()) : Value();
    }
    failKey(*this, key, "attribute or to-one relationship");
}

} // namespace Platform
