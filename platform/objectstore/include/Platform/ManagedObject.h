#pragma once

#include <Platform/ObjectID.h>
#include <Platform/Result.h>
#include <Platform/Value.h>

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class EntityDescription;
class ManagedObjectContext;

namespace detail {
struct ObjectStorage;
struct FaultBatch;
class ContextState;
class ChangeRecorder;
class ObjectLoader;
class ContextSaver;
class ContextMerger;
class FetchExecutor;
struct ObjectAccess;

// Where an object stands towards its context and the store (internal).
enum class ObjectLifecycle : std::uint8_t {
    Persistent, // a row of the store
    Inserted, // new, not yet saved
    Deleted, // deletion not yet saved
    Removed, // deletion saved; kept readable
    Detached, // insertion undone or rolled back
};

// A counted reference to the batch a fault loads with (internal). One pointer
// wide, as every fault carries one; the count is not atomic, since a batch
// belongs to one context and is used on its queue only.
class FaultBatchRef {
public:
    FaultBatchRef() = default;
    FaultBatchRef(const FaultBatchRef& other) noexcept;
    FaultBatchRef& operator=(const FaultBatchRef& other) noexcept;
    ~FaultBatchRef();

    static FaultBatchRef make();
    void reset() noexcept;
    explicit operator bool() const { return m_batch != nullptr; }
    FaultBatch* operator->() const { return m_batch; }

private:
    FaultBatch* m_batch { nullptr };
};
} // namespace detail

// One object of the graph: a row of the store as seen by one context, with
// its committed snapshot and its unsaved changes, property by property.
//
// Made by its context only (insertNewObject, fetch, objectWithID); the
// context owns it. A fetched object starts as a fault and loads its row on
// first access. Subclasses add typed accessors over value()/setValue() and
// may override the hooks; EntityDescription::setClass<T>() makes the entity's
// objects of class T.
//
// Thread: an object is used only on its context's queue. Pointers stay valid
// for the context's lifetime (a deleted object whose deletion is saved stays,
// detached from the context; its values read as empty once the save's
// did-save notice was posted) unless the context is reset.
//
// Keys the model does not know: valueForKey/setValueForKey answer an error
// (UnknownKey, TypeMismatch); the typed accessors treat them as programming
// errors and stop the process.
class ManagedObject {
public:
    ManagedObject();
    virtual ~ManagedObject();
    ManagedObject(const ManagedObject&) = delete;
    ManagedObject& operator=(const ManagedObject&) = delete;

    // A context keeps an object for every row it has registered, for as long
    // as it lives: objects come from a pool of their own, away from the
    // short-lived blocks of saves and fetches, so that a long history does
    // not leave the general heap cut into holes.
    static void* operator new(std::size_t size);
    static void operator delete(void* block, std::size_t size) noexcept;

    const ObjectID& objectID() const { return m_id; }
    const EntityDescription& entity() const { return m_id.entity(); }
    // Null once the object has left its context: its deletion was saved, or
    // its insertion was undone or rolled back.
    ManagedObjectContext* managedObjectContext() const;

    bool isInserted() const;
    bool isUpdated() const;
    bool isDeleted() const;
    bool isFault() const;
    bool hasChanges() const;

    // The model's own checks of one object, beyond the store's required
    // values: a save of a context that validates objects runs them on every
    // object it inserts or updates (after the will-save hooks), and one
    // failing check fails the whole save with its Validation error. Callers
    // may run them before a save to leave out an object that would fail it.
    // The error names the entity and the rule, never a value. Default: no
    // checks.
    virtual Status validateForInsert() const { return {}; }
    virtual Status validateForUpdate() const { return {}; }

    // -- dynamic access by key (attributes; relationships as ObjectID values) --
    Result<Value> valueForKey(std::string_view key) const;
    Status setValueForKey(std::string_view key, Value value);

    // -- typed access; the key must be an attribute of the entity --
    Value value(std::string_view key) const;
    void setValue(std::string_view key, Value value);
    std::optional<QString> stringValue(std::string_view key) const { return value(key).string(); }
    std::optional<qint64> integerValue(std::string_view key) const { return value(key).integer(); }
    std::optional<double> doubleValue(std::string_view key) const { return value(key).number(); }
    std::optional<bool> boolValue(std::string_view key) const { return value(key).boolean(); }
    std::optional<Timestamp> dateValue(std::string_view key) const { return value(key).date(); }
    std::optional<QByteArray> bytesValue(std::string_view key) const { return value(key).bytes(); }
    std::optional<QUrl> urlValue(std::string_view key) const { return value(key).url(); }
    template<typename T>
    std::optional<T> transformedValue(std::string_view key) const
    {
        const Value current = value(key);
        if (const TransformedValue* transformed = current.transformed()) {
            if (const T* object = transformed->as<T>())
                return *object;
        }
        return std::nullopt;
    }

    // Like setValue but not recorded for undo: for hooks that fill in values
    // (an insertion date) that undoing the insertion takes away anyway.
    void setPrimitiveValue(std::string_view key, Value value);

    // -- relationships; the key must be a relationship of the entity --
    ManagedObject* object(std::string_view key) const; // to-one
    void setObject(std::string_view key, ManagedObject* object);
    std::vector<ManagedObject*> objects(std::string_view key) const; // to-many, unordered
    void addObject(std::string_view key, ManagedObject& object);
    void removeObject(std::string_view key, ManagedObject& object);
    // Membership and emptiness without reading the relation: the unsaved
    // changes, then one indexed lookup in the store. A store error is logged
    // and answers false.
    bool containsObject(std::string_view key, const ManagedObject& object) const;
    bool hasObjects(std::string_view key) const;

    // Keys whose values differ from the committed snapshot (relationships
    // included), in model order.
    std::vector<std::string> changedKeys() const;
    // The changed keys with their current values.
    std::map<std::string, Value> changedValues() const;
    Value committedValue(std::string_view key) const;

    // "<Entity> p<key>": never attribute values, which may be clipboard content.
    QString description() const { return m_id.description(); }

protected:
    // Runs once when the object is inserted, after the attribute defaults.
    virtual void awakeFromInsert() { }
    // Runs before each save that writes this object (not for deletions).
    // Changes made here are saved in the same transaction; a hook that keeps
    // changing objects makes the save fail.
    virtual void willSave() { }

private:
    friend class ManagedObjectContext;
    friend class detail::ContextState;
    friend class detail::ChangeRecorder;
    friend class detail::ObjectLoader;
    friend class detail::ContextSaver;
    friend class detail::ContextMerger;
    friend class detail::FetchExecutor;
    friend struct detail::ObjectAccess;

    using Lifecycle = detail::ObjectLifecycle;

    detail::ObjectStorage& storage() const; // fires the fault
    bool isLive() const { return m_lifecycle != Lifecycle::Removed && m_lifecycle != Lifecycle::Detached; }

    // The lifecycle sits in the id's tail padding: a context keeps an object
    // for every row it has seen.
    [[no_unique_address]] ObjectID m_id;
    Lifecycle m_lifecycle { Lifecycle::Persistent };
    detail::ContextState* m_state { nullptr };
    mutable std::unique_ptr<detail::ObjectStorage> m_storage; // null: fault
    mutable detail::FaultBatchRef m_batch; // rows to load along with this one
};

} // namespace Platform
