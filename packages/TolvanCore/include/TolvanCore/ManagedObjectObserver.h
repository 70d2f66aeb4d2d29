#pragma once

#include <TolvanCore/ManagedObjectContextObserver.h>

#include <Platform/Fatal.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <concepts>
#include <functional>
#include <memory>

namespace TolvanCore {

// Reports the changes of one stored object - updates, refreshes, its
// deletion - to a handler, until the observer is destroyed. It watches the
// object's own context through an observer of its own.
//
// The object must belong to a context (else the process stops). An object
// first saved while observed is followed under its new permanent id.
// Thread: the object's context queue; the context must outlive the observer.
template<typename T>
    requires std::derived_from<T, Platform::ManagedObject>
class ManagedObjectObserver final {
public:
    using Handler = std::function<void(T&, ManagedObjectChange)>;

    ManagedObjectObserver(T& object, Handler handler)
        : m_object(object)
        , m_contextObserver(std::make_unique<ManagedObjectContextObserver>(contextOf(object)))
        , m_registeredID(object.objectID())
    {
        m_contextObserver->handlerForManagedObjectID()[m_registeredID]
            = [handler = std::move(handler)](Platform::ManagedObject& changed, ManagedObjectChange change) {
                  handler(static_cast<T&>(changed), change);
              };
        // The first save swaps a new object's temporary id for a permanent one.
        m_idSubscription = m_contextObserver->context().observeDidSave([this](const Platform::DidSaveNotice&) { followObjectID(); });
    }

    ~ManagedObjectObserver() { m_contextObserver->handlerForManagedObjectID().clear(); }
    ManagedObjectObserver(const ManagedObjectObserver&) = delete;
    ManagedObjectObserver& operator=(const ManagedObjectObserver&) = delete;

    T& object() const { return m_object; }
    ManagedObjectContextObserver& contextObserver() const { return *m_contextObserver; }

private:
    static Platform::ManagedObjectContext& contextOf(const T& object)
    {
        Platform::ManagedObjectContext* context = object.managedObjectContext();
        if (!context)
            Platform::fatalError("Observed object " + object.description().toStdString() + " has no managed object context");
        return *context;
    }

    void followObjectID()
    {
        const Platform::ObjectID& current = m_object.objectID();
        if (current == m_registeredID)
            return;
        auto& handlers = m_contextObserver->handlerForManagedObjectID();
        if (auto entry = handlers.extract(m_registeredID); !entry.empty()) {
            entry.key() = current;
            handlers.insert(std::move(entry));
        }
        m_registeredID = current;
    }

    T& m_object;
    std::unique_ptr<ManagedObjectContextObserver> m_contextObserver;
    Platform::ObjectID m_registeredID;
    Platform::AnyCancellable m_idSubscription;
};

} // namespace TolvanCore
