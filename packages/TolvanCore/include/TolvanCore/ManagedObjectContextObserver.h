#pragma once

#include <Platform/Cancellable.h>
#include <Platform/ContextNotices.h>
#include <Platform/ObjectID.h>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Platform {
class ManagedObject;
class ManagedObjectContext;
} // namespace Platform

namespace TolvanCore {

// What happened to one object in one objects-did-change notice.
enum class ManagedObjectChange { Insert, Delete, Update, Refresh };

// One entry of a context's objects-did-change notice.
struct ManagedObjectContextChange {
    ManagedObjectChange kind { ManagedObjectChange::Insert };
    Platform::ManagedObject* object { nullptr };

    bool operator==(const ManagedObjectContextChange&) const = default;
};

// Watches one context's objects-did-change notices: hands each notice, as a
// list of changes, to an optional whole-context handler, and calls the
// handlers registered per object id with the kind of change of that object.
//
// Thread: the context's queue; handlers run synchronously as the context
// posts. The context must outlive the observer. While disabled, notices are
// ignored (and lost).
class ManagedObjectContextObserver {
public:
    using ContextChangeHandler = std::function<void(const Platform::ObjectsDidChangeNotice&,
        const std::vector<ManagedObjectContextChange>&)>;
    using ObjectChangeHandler = std::function<void(Platform::ManagedObject&, ManagedObjectChange)>;
    using HandlerMap = std::unordered_map<Platform::ObjectID, ObjectChangeHandler>;

    explicit ManagedObjectContextObserver(Platform::ManagedObjectContext& context);
    virtual ~ManagedObjectContextObserver();
    ManagedObjectContextObserver(const ManagedObjectContextObserver&) = delete;
    ManagedObjectContextObserver& operator=(const ManagedObjectContextObserver&) = delete;

    bool isEnabled() const { return m_isEnabled; }
    void setEnabled(bool isEnabled) { m_isEnabled = isEnabled; }

    Platform::ManagedObjectContext& context() const { return m_context; }

    const ContextChangeHandler& contextChangeHandler() const { return m_contextChangeHandler; }
    void setContextChangeHandler(ContextChangeHandler handler) { m_contextChangeHandler = std::move(handler); }

    // Per-object handlers by object id; changed freely, also from a handler.
    HandlerMap& handlerForManagedObjectID() { return m_handlerForManagedObjectID; }
    const HandlerMap& handlerForManagedObjectID() const { return m_handlerForManagedObjectID; }

    // What the observer does with each notice of its context. An object in
    // several sets is reported once, as inserted before updated before
    // deleted before refreshed.
    virtual void handleObjectsDidChange(const Platform::ObjectsDidChangeNotice& notice);

private:
    bool m_isEnabled { true };
    Platform::ManagedObjectContext& m_context;
    ContextChangeHandler m_contextChangeHandler;
    HandlerMap m_handlerForManagedObjectID;
    Platform::AnyCancellable m_notificationObserver;
};

} // namespace TolvanCore
