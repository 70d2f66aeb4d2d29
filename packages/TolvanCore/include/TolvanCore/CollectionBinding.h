#pragma once

#include <TolvanCore/CollectionChange.h>

#include <Platform/Cancellable.h>
#include <Platform/ManagedObject.h>
#include <Platform/ObjectID.h>

#include <functional>
#include <utility>

namespace TolvanCore {

template<typename ItemIdentifier>
class DiffableDataSource;

// The identifier a collection element is known by in a diffable data
// source: a store object's object ID. Other element types add an overload.
inline Platform::ObjectID elementIdentifier(const Platform::ManagedObject* object)
{
    return object->objectID();
}

// Keeps a diffable data source in step with an observable collection: for
// every change the collection publishes, the source receives a complete
// snapshot of the collection's current identifiers (one section, "0"), with
// the updated positions marked for reload; the snapshot of a `reload` goes
// to the source as one to read afresh. Made by DiffableDataSource::bind.
//
// The binding owns its subscription: releasing the binding ends it. It holds
// the collection strongly and the data source weakly; once the data source
// is gone, changes are ignored. A snapshot still being applied keeps the
// binding alive until the data source completes it.
//
// Thread: the thread the collection publishes on (the main thread).
class CollectionBinding final {
public:
    using ChangeApplied = std::function<void(const CollectionChange&)>;

    CollectionBinding() = default;
    CollectionBinding(const CollectionBinding&) = delete;
    CollectionBinding& operator=(const CollectionBinding&) = delete;

    // While inactive, arriving changes are dropped, not kept for later; the
    // first change after reactivation brings the view up to date.
    bool isActive() const { return m_isActive; }
    void setActive(bool isActive) { m_isActive = isActive; }
    // Whether the data source animates the differences of a new snapshot.
    bool isAnimated() const { return m_isAnimated; }
    void setAnimated(bool isAnimated) { m_isAnimated = isAnimated; }
    // Called, as set when the data source finishes, after the snapshot built
    // for a change has been applied.
    const ChangeApplied& onChangeApplied() const { return m_onChangeApplied; }
    void setOnChangeApplied(ChangeApplied onChangeApplied) { m_onChangeApplied = std::move(onChangeApplied); }

private:
    template<typename ItemIdentifier>
    friend class DiffableDataSource;

    bool m_isActive { true };
    bool m_isAnimated { true };
    ChangeApplied m_onChangeApplied;
    Platform::AnyCancellable m_cancellable;
};

} // namespace TolvanCore
