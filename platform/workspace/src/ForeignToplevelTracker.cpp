#include "ForeignToplevelTracker.h"

#include <Platform/MainThreadCheck.h>

#include <wayland/wlr-foreign-toplevel-management-unstable-v1-client.h>

#include <wayland-client.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMetaObject>

#include <algorithm>
#include <cstring>
#include <future>
#include <vector>

namespace Platform {

// The connection's side: the manager, a record per toplevel, and the way
// back to the tracker on the main thread (cleared when it goes).
struct ForeignToplevelTracker::Listener {
    struct Toplevel {
        zwlr_foreign_toplevel_handle_v1* proxy { nullptr };
        QString appId;
        QString pendingAppId;
        bool isActivated { false };
        bool pendingActivated { false };
        // When it last turned activated, so the newest of two that claim it wins.
        std::uint64_t activatedOrder { 0 };
    };

    // Used on the connection's thread only, where it is alive; the tracker
    // holds the connection itself.
    WaylandConnection* connection { nullptr };
    zwlr_foreign_toplevel_manager_v1* manager { nullptr };
    std::vector<std::unique_ptr<Toplevel>> toplevels;
    std::uint64_t activations { 0 };

    std::mutex mutex;
    ForeignToplevelTracker* tracker { nullptr };

    Toplevel* find(zwlr_foreign_toplevel_handle_v1* proxy)
    {
        const auto found = std::find_if(toplevels.begin(), toplevels.end(), [proxy](const auto& toplevel) { return toplevel->proxy == proxy; });
        return found == toplevels.end() ? nullptr : found->get();
    }

    // Tells the main thread which window is activated now.
    void publish()
    {
        std::optional<QString> active;
        std::uint64_t newest = 0;
        for (const auto& toplevel : toplevels) {
            if (toplevel->isActivated && toplevel->activatedOrder >= newest) {
                newest = toplevel->activatedOrder;
                active = toplevel->appId;
            }
        }
        const std::lock_guard lock(mutex);
        if (!tracker)
            return;
        QMetaObject::invokeMethod(tracker, [target = tracker, active] { target->take(active); }, Qt::QueuedConnection);
    }

    void destroyAll()
    {
        for (const auto& toplevel : toplevels)
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel->proxy);
        toplevels.clear();
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        manager = nullptr;
        wl_display_flush(connection->display());
    }
};

namespace {

using Listener = ForeignToplevelTracker::Listener;

void onTitle(void*, zwlr_foreign_toplevel_handle_v1*, const char*) { }
void onAppId(void* data, zwlr_foreign_toplevel_handle_v1* proxy, const char* appId)
{
    if (Listener::Toplevel* toplevel = static_cast<Listener*>(data)->find(proxy))
        toplevel->pendingAppId = QString::fromUtf8(appId);
}
void onOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) { }
void onState(void* data, zwlr_foreign_toplevel_handle_v1* proxy, wl_array* state)
{
    Listener::Toplevel* toplevel = static_cast<Listener*>(data)->find(proxy);
    if (!toplevel)
        return;
    bool activated = false;
    const std::size_t count = state->size / sizeof(std::uint32_t);
    for (std::size_t index = 0; index < count; ++index) {
        std::uint32_t value = 0;
        std::memcpy(&value, static_cast<const char*>(state->data) + index * sizeof value, sizeof value);
        activated = activated || value == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    }
    toplevel->pendingActivated = activated;
}
void onDone(void* data, zwlr_foreign_toplevel_handle_v1* proxy)
{
    auto* listener = static_cast<Listener*>(data);
    Listener::Toplevel* toplevel = listener->find(proxy);
    if (!toplevel)
        return;
    const bool changed = toplevel->appId != toplevel->pendingAppId || toplevel->isActivated != toplevel->pendingActivated;
    if (toplevel->pendingActivated && !toplevel->isActivated)
        toplevel->activatedOrder = ++listener->activations;
    toplevel->appId = toplevel->pendingAppId;
    toplevel->isActivated = toplevel->pendingActivated;
    if (changed)
        listener->publish();
}
void onClosed(void* data, zwlr_foreign_toplevel_handle_v1* proxy)
{
    auto* listener = static_cast<Listener*>(data);
    const bool wasActivated = listener->find(proxy) && listener->find(proxy)->isActivated;
    std::erase_if(listener->toplevels, [proxy](const auto& toplevel) { return toplevel->proxy == proxy; });
    zwlr_foreign_toplevel_handle_v1_destroy(proxy);
    if (wasActivated)
        listener->publish();
}
void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) { }
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener { onTitle, onAppId, onOutput, onOutput, onState, onDone,
    onClosed, onParent };

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy)
{
    auto* listener = static_cast<Listener*>(data);
    auto toplevel = std::make_unique<Listener::Toplevel>();
    toplevel->proxy = proxy;
    zwlr_foreign_toplevel_handle_v1_add_listener(proxy, &kHandleListener, listener);
    listener->toplevels.push_back(std::move(toplevel));
}
void onFinished(void* data, zwlr_foreign_toplevel_manager_v1* manager)
{
    auto* listener = static_cast<Listener*>(data);
    zwlr_foreign_toplevel_manager_v1_destroy(manager);
    listener->manager = nullptr;
}
const zwlr_foreign_toplevel_manager_v1_listener kManagerListener { onToplevel, onFinished };

} // namespace

std::unique_ptr<ForeignToplevelTracker> ForeignToplevelTracker::open(std::shared_ptr<WaylandConnection> connection)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::optional<WaylandGlobal> global = connection->global(zwlr_foreign_toplevel_manager_v1_interface.name);
    if (!global)
        return nullptr;
    std::unique_ptr<ForeignToplevelTracker> tracker(new ForeignToplevelTracker);
    auto listener = std::make_shared<Listener>();
    listener->connection = connection.get();
    tracker->m_connection = connection;
    listener->tracker = tracker.get();
    tracker->m_listener = listener;
    connection->post([listener, global = *global] {
        listener->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
            listener->connection->bind(global, zwlr_foreign_toplevel_manager_v1_interface, 3));
        zwlr_foreign_toplevel_manager_v1_add_listener(listener->manager, &kManagerListener, listener.get());
    });
    std::weak_ptr<Listener> weak = listener;
    connection->addBrokenHandler([weak] {
        if (const std::shared_ptr<Listener> alive = weak.lock()) {
            alive->toplevels.clear();
            alive->publish();
        }
    });
    return tracker;
}

ForeignToplevelTracker::~ForeignToplevelTracker()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    {
        const std::lock_guard lock(m_listener->mutex);
        m_listener->tracker = nullptr;
    }
    // The proxies go on the connection's thread; the listener outlives
    // them, since the work holds it.
    m_connection->post([listener = m_listener] { listener->destroyAll(); });
}

void ForeignToplevelTracker::take(std::optional<QString> activeAppId)
{
    if (m_activeAppId == activeAppId)
        return;
    m_activeAppId = std::move(activeAppId);
    if (m_activeAppId && !isOwnAppId(*m_activeAppId)) {
        m_lastForeignAppId = m_activeAppId;
        m_lastForeignActivation = std::chrono::steady_clock::now();
    }
    // A listener may remove itself (or another) while being told.
    const std::map<int, std::function<void()>> listeners = m_changeListeners;
    for (const auto& [id, listener] : listeners) {
        if (m_changeListeners.contains(id))
            listener();
    }
}

int ForeignToplevelTracker::addChangeListener(std::function<void()> listener)
{
    const int id = m_nextChangeListener++;
    m_changeListeners.emplace(id, std::move(listener));
    return id;
}

void ForeignToplevelTracker::removeChangeListener(int id) { m_changeListeners.erase(id); }

bool ForeignToplevelTracker::isOwnAppId(const QString& appId)
{
    if (appId.isEmpty())
        return false;
    const QString ownNames[] = { QGuiApplication::desktopFileName(), QCoreApplication::applicationName(),
        QFileInfo(QCoreApplication::applicationFilePath()).fileName() };
    return std::any_of(std::begin(ownNames), std::end(ownNames),
        [&](const QString& name) { return !name.isEmpty() && name.compare(appId, Qt::CaseInsensitive) == 0; });
}

} // namespace Platform
