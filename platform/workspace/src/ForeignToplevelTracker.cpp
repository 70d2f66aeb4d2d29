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
        std::uint64_t number { 0 };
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
    std::uint64_t lastNumber { 0 };
    // Bound on the first activation request.
    wl_seat* seat { nullptr };

    std::mutex mutex;
    ForeignToplevelTracker* tracker { nullptr };

    Toplevel* find(zwlr_foreign_toplevel_handle_v1* proxy)
    {
        const auto found = std::find_if(toplevels.begin(), toplevels.end(), [proxy](const auto& toplevel) { return toplevel->proxy == proxy; });
        return found == toplevels.end() ? nullptr : found->get();
    }

    // Tells the main thread which window is activated now, and which one
    // closed.
    void publish(std::uint64_t closed = 0)
    {
        std::optional<QString> active;
        std::uint64_t activeNumber = 0;
        std::uint64_t newest = 0;
        for (const auto& toplevel : toplevels) {
            if (toplevel->isActivated && toplevel->activatedOrder >= newest) {
                newest = toplevel->activatedOrder;
                active = toplevel->appId;
                activeNumber = toplevel->number;
            }
        }
        const std::lock_guard lock(mutex);
        if (!tracker)
            return;
        QMetaObject::invokeMethod(
            tracker, [target = tracker, active, activeNumber, closed] { target->take(active, activeNumber, closed); },
            Qt::QueuedConnection);
    }

    Toplevel* findNumber(std::uint64_t number)
    {
        const auto found = std::find_if(toplevels.begin(), toplevels.end(), [number](const auto& toplevel) { return toplevel->number == number; });
        return found == toplevels.end() ? nullptr : found->get();
    }

    void destroyAll()
    {
        for (const auto& toplevel : toplevels)
            zwlr_foreign_toplevel_handle_v1_destroy(toplevel->proxy);
        toplevels.clear();
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        manager = nullptr;
        if (seat)
            wl_seat_destroy(seat);
        seat = nullptr;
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
    const Listener::Toplevel* toplevel = listener->find(proxy);
    const std::uint64_t number = toplevel ? toplevel->number : 0;
    std::erase_if(listener->toplevels, [proxy](const auto& each) { return each->proxy == proxy; });
    zwlr_foreign_toplevel_handle_v1_destroy(proxy);
    listener->publish(number);
}
void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) { }
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener { onTitle, onAppId, onOutput, onOutput, onState, onDone,
    onClosed, onParent };

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* proxy)
{
    auto* listener = static_cast<Listener*>(data);
    auto toplevel = std::make_unique<Listener::Toplevel>();
    toplevel->proxy = proxy;
    toplevel->number = ++listener->lastNumber;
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

void ForeignToplevelTracker::take(std::optional<QString> activeAppId, std::uint64_t activeToplevel,
    std::uint64_t closedToplevel)
{
    if (closedToplevel != 0 && closedToplevel == m_lastForeignToplevel)
        m_lastForeignToplevel = 0;
    if (m_activeAppId == activeAppId && m_activeToplevel == activeToplevel && closedToplevel == 0)
        return;
    const bool isNewActivation = m_activeToplevel != activeToplevel || m_activeAppId != activeAppId;
    m_activeAppId = std::move(activeAppId);
    m_activeToplevel = activeToplevel;
    if (isNewActivation && m_activeAppId && !isOwnAppId(*m_activeAppId)) {
        m_lastForeignAppId = m_activeAppId;
        m_lastForeignActivation = std::chrono::steady_clock::now();
        m_lastForeignToplevel = activeToplevel;
    }
    // A listener may remove itself (or another) while being told.
    const std::map<int, std::function<void()>> listeners = m_changeListeners;
    for (const auto& [id, listener] : listeners) {
        if (m_changeListeners.contains(id))
            listener();
    }
}

void ForeignToplevelTracker::activateLastForeign()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::optional<WaylandGlobal> seatGlobal = m_connection->global(wl_seat_interface.name);
    if (m_lastForeignToplevel == 0 || !seatGlobal)
        return;
    m_connection->post([listener = m_listener, number = m_lastForeignToplevel, seatGlobal = *seatGlobal] {
        if (!listener->seat)
            listener->seat = static_cast<wl_seat*>(listener->connection->bind(seatGlobal, wl_seat_interface, 1));
        if (Listener::Toplevel* toplevel = listener->findNumber(number); toplevel && listener->seat)
            zwlr_foreign_toplevel_handle_v1_activate(toplevel->proxy, listener->seat);
    });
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
