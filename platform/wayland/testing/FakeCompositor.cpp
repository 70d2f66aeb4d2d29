#include "FakeCompositor.h"

#include <wayland/wlr-data-control-unstable-v1-server.h>
#include <wayland/wlr-foreign-toplevel-management-unstable-v1-server.h>
#include <wayland/virtual-keyboard-unstable-v1-server.h>

#include <wayland-server.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <future>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace Platform {

namespace FakeCompositorParts {

// A selection a data-control client set: its source's types, and the
// resource that answers for them while the client keeps it.
struct ClientSource {
    QStringList mimeTypes;
    wl_resource* resource { nullptr };
};

// What one offer stands for: another program's content (answered by the
// test) or a client's source.
struct Selection {
    QStringList mimeTypes;
    FakeCompositor::Answer answer;
    std::shared_ptr<ClientSource> source;
};

struct Toplevel {
    int id { 0 };
    QString appId;
    QString title;
    bool isActivated { false };
    std::vector<wl_resource*> handles;
    int activationRequests { 0 };
};

} // namespace FakeCompositorParts

using namespace FakeCompositorParts;

struct FakeCompositor::Server {
    wl_display* display { nullptr };
    std::string socketName;
    std::unique_ptr<QTemporaryDir> runtimeDir;
    int wakeFd { -1 };
    std::thread thread;
    bool isStopping { false };

    std::mutex workMutex;
    std::deque<std::function<void()>> work;

    // Server thread only.
    std::vector<wl_resource*> devices;
    std::vector<wl_resource*> toplevelManagers;
    std::shared_ptr<ClientSource> currentSource;
    std::vector<Toplevel> toplevels;
    int nextToplevelId { 1 };
    int clientSelections { 0 };
    int receives { 0 };
    bool activatesOnRequest { true };
    QStringList virtualKeyboardEvents;
    QByteArray lastVirtualKeymap;
    int virtualKeyboards { 0 };

    // Runs `job` on the server thread and waits for it.
    template<typename Job>
    auto run(Job job) -> decltype(job())
    {
        using R = decltype(job());
        auto task = std::make_shared<std::packaged_task<R()>>(std::move(job));
        std::future<R> done = task->get_future();
        {
            const std::lock_guard lock(workMutex);
            work.push_back([task] { (*task)(); });
        }
        const std::uint64_t one = 1;
        static_cast<void>(::write(wakeFd, &one, sizeof one));
        return done.get();
    }

    void announce(const std::shared_ptr<Selection>& selection, bool isPrimary);
    void announceTo(wl_resource* device, const std::shared_ptr<Selection>& selection, bool isPrimary);
    // The selection announced last, which a new device is told at once.
    std::shared_ptr<Selection> currentSelection;
    void sendToplevel(wl_resource* manager, Toplevel& toplevel);
    void sendState(const Toplevel& toplevel);
    void activate(int id);
};

namespace {

using Server = FakeCompositor::Server;

Server* serverOf(wl_resource* resource) { return static_cast<Server*>(wl_resource_get_user_data(resource)); }

void destroyResource(wl_client*, wl_resource* resource) { wl_resource_destroy(resource); }

// wl_seat: present, with no input devices.
void seatGetDevice(wl_client* client, wl_resource* resource, std::uint32_t id)
{
    wl_resource* device = wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(device, nullptr, nullptr, nullptr);
}
const struct wl_seat_interface kSeatImplementation { seatGetDevice, seatGetDevice, seatGetDevice, destroyResource };

void bindSeat(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* seat = wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(seat, &kSeatImplementation, data, nullptr);
    wl_seat_send_capabilities(seat, 0);
    if (version >= 2)
        wl_seat_send_name(seat, "seat0");
}

// Offers.
struct OfferData {
    Server* server;
    std::shared_ptr<Selection> selection;
};

void offerReceive(wl_client*, wl_resource* resource, const char* mimeType, std::int32_t fd)
{
    auto* offer = static_cast<OfferData*>(wl_resource_get_user_data(resource));
    ++offer->server->receives;
    const std::shared_ptr<Selection>& chosen = offer->selection;
    if (chosen->source) {
        if (chosen->source->resource)
            zwlr_data_control_source_v1_send_send(chosen->source->resource, mimeType, fd);
        ::close(fd);
        return;
    }
    if (!chosen->answer) {
        ::close(fd);
        return;
    }
    // The answering program runs apart from the compositor, as a real one would.
    std::thread([answer = chosen->answer, mime = QString::fromUtf8(mimeType), fd] { answer(mime, fd); }).detach();
}
const struct zwlr_data_control_offer_v1_interface kOfferImplementation { offerReceive, destroyResource };

void destroyOffer(wl_resource* resource)
{
    delete static_cast<OfferData*>(wl_resource_get_user_data(resource));
}

// Sources a client makes.
void sourceOffer(wl_client*, wl_resource* resource, const char* mimeType)
{
    auto* source = static_cast<std::shared_ptr<ClientSource>*>(wl_resource_get_user_data(resource));
    (*source)->mimeTypes.append(QString::fromUtf8(mimeType));
}
const struct zwlr_data_control_source_v1_interface kSourceImplementation { sourceOffer, destroyResource };

void destroySource(wl_resource* resource)
{
    auto* source = static_cast<std::shared_ptr<ClientSource>*>(wl_resource_get_user_data(resource));
    (*source)->resource = nullptr;
    delete source;
}

// Devices.
Server* deviceServer(wl_resource* device);

void deviceSetSelection(wl_client*, wl_resource* resource, wl_resource* sourceResource)
{
    Server* server = deviceServer(resource);
    std::shared_ptr<ClientSource> source;
    if (sourceResource)
        source = *static_cast<std::shared_ptr<ClientSource>*>(wl_resource_get_user_data(sourceResource));
    if (server->currentSource && server->currentSource != source && server->currentSource->resource)
        zwlr_data_control_source_v1_send_cancelled(server->currentSource->resource);
    server->currentSource = source;
    ++server->clientSelections;
    if (!source) {
        server->announce(nullptr, false);
        return;
    }
    auto selection = std::make_shared<Selection>();
    selection->mimeTypes = source->mimeTypes;
    selection->source = source;
    server->announce(selection, false);
}

void deviceSetPrimarySelection(wl_client*, wl_resource* resource, wl_resource* sourceResource)
{
    static_cast<void>(resource);
    if (sourceResource)
        zwlr_data_control_source_v1_send_cancelled(sourceResource);
}
const struct zwlr_data_control_device_v1_interface kDeviceImplementation {
    deviceSetSelection, destroyResource, deviceSetPrimarySelection
};

Server* deviceServer(wl_resource* device) { return serverOf(device); }

void destroyDevice(wl_resource* resource)
{
    Server* server = serverOf(resource);
    std::erase(server->devices, resource);
}

// The manager.
void managerCreateSource(wl_client* client, wl_resource* resource, std::uint32_t id)
{
    wl_resource* source = wl_resource_create(client, &zwlr_data_control_source_v1_interface, wl_resource_get_version(resource), id);
    auto* data = new std::shared_ptr<ClientSource>(std::make_shared<ClientSource>());
    (*data)->resource = source;
    wl_resource_set_implementation(source, &kSourceImplementation, data, destroySource);
}

void managerGetDevice(wl_client* client, wl_resource* resource, std::uint32_t id, wl_resource*)
{
    Server* server = serverOf(resource);
    wl_resource* device = wl_resource_create(client, &zwlr_data_control_device_v1_interface, wl_resource_get_version(resource), id);
    wl_resource_set_implementation(device, &kDeviceImplementation, server, destroyDevice);
    server->devices.push_back(device);
    server->announceTo(device, server->currentSelection, false);
}
const struct zwlr_data_control_manager_v1_interface kManagerImplementation {
    managerCreateSource, managerGetDevice, destroyResource
};

void bindManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* manager = wl_resource_create(client, &zwlr_data_control_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kManagerImplementation, data, nullptr);
}

// Virtual keyboards: what they receive is written down.
void virtualKeymap(wl_client*, wl_resource* resource, std::uint32_t, std::int32_t fd, std::uint32_t size)
{
    Server* server = serverOf(resource);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
        server->lastVirtualKeymap = QByteArray(static_cast<const char*>(mapped), static_cast<int>(size));
        munmap(mapped, size);
    }
    ::close(fd);
    server->virtualKeyboardEvents.append(QStringLiteral("keymap %1").arg(size));
}
void virtualKey(wl_client*, wl_resource* resource, std::uint32_t, std::uint32_t key, std::uint32_t state)
{
    serverOf(resource)->virtualKeyboardEvents.append(
        QStringLiteral("key %1 %2").arg(key).arg(state ? QStringLiteral("down") : QStringLiteral("up")));
}
void virtualModifiers(wl_client*, wl_resource* resource, std::uint32_t depressed, std::uint32_t, std::uint32_t, std::uint32_t)
{
    serverOf(resource)->virtualKeyboardEvents.append(QStringLiteral("mods %1").arg(depressed));
}
const struct zwp_virtual_keyboard_v1_interface kVirtualKeyboardImplementation { virtualKeymap, virtualKey,
    virtualModifiers, destroyResource };

void createVirtualKeyboard(wl_client* client, wl_resource* resource, wl_resource*, std::uint32_t id)
{
    Server* server = serverOf(resource);
    wl_resource* keyboard = wl_resource_create(client, &zwp_virtual_keyboard_v1_interface, 1, id);
    wl_resource_set_implementation(keyboard, &kVirtualKeyboardImplementation, server, nullptr);
    ++server->virtualKeyboards;
}
const struct zwp_virtual_keyboard_manager_v1_interface kVirtualKeyboardManagerImplementation { createVirtualKeyboard };

void bindVirtualKeyboardManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    wl_resource* manager = wl_resource_create(client, &zwp_virtual_keyboard_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kVirtualKeyboardManagerImplementation, data, nullptr);
}

// Foreign toplevels.
void handleNoop(wl_client*, wl_resource*) { }
struct HandleData {
    Server* server;
    int toplevelId;
};
void handleActivate(wl_client*, wl_resource* resource, wl_resource* seat)
{
    auto* data = static_cast<HandleData*>(wl_resource_get_user_data(resource));
    for (Toplevel& toplevel : data->server->toplevels) {
        if (toplevel.id == data->toplevelId && seat)
            ++toplevel.activationRequests;
    }
    if (seat && data->toplevelId && data->server->activatesOnRequest)
        data->server->activate(data->toplevelId);
}
void handleRectangle(wl_client*, wl_resource*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { }
void handleFullscreen(wl_client*, wl_resource*, wl_resource*) { }
const struct zwlr_foreign_toplevel_handle_v1_interface kHandleImplementation {
    handleNoop, handleNoop, handleNoop, handleNoop, handleActivate, handleNoop, handleRectangle, destroyResource,
    handleFullscreen, handleNoop
};

void destroyHandle(wl_resource* resource)
{
    auto* data = static_cast<HandleData*>(wl_resource_get_user_data(resource));
    for (Toplevel& toplevel : data->server->toplevels)
        std::erase(toplevel.handles, resource);
    delete data;
}

void toplevelManagerStop(wl_client*, wl_resource* resource)
{
    zwlr_foreign_toplevel_manager_v1_send_finished(resource);
}
const struct zwlr_foreign_toplevel_manager_v1_interface kToplevelManagerImplementation { toplevelManagerStop };

void destroyToplevelManager(wl_resource* resource) { std::erase(serverOf(resource)->toplevelManagers, resource); }

void bindToplevelManager(wl_client* client, void* data, std::uint32_t version, std::uint32_t id)
{
    auto* server = static_cast<Server*>(data);
    wl_resource* manager = wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, static_cast<int>(version), id);
    wl_resource_set_implementation(manager, &kToplevelManagerImplementation, server, destroyToplevelManager);
    server->toplevelManagers.push_back(manager);
    for (Toplevel& toplevel : server->toplevels)
        server->sendToplevel(manager, toplevel);
}

int wake(int fd, std::uint32_t, void* data)
{
    auto* server = static_cast<Server*>(data);
    std::uint64_t count = 0;
    static_cast<void>(::read(fd, &count, sizeof count));
    for (;;) {
        std::function<void()> job;
        {
            const std::lock_guard lock(server->workMutex);
            if (server->work.empty())
                break;
            job = std::move(server->work.front());
            server->work.pop_front();
        }
        job();
    }
    return 0;
}

void closeUnwritten(const QString&, int fd) { ::close(fd); }

} // namespace

void Server::announce(const std::shared_ptr<Selection>& selection, bool isPrimary)
{
    if (!isPrimary)
        currentSelection = selection;
    for (wl_resource* device : devices)
        announceTo(device, selection, isPrimary);
    wl_display_flush_clients(display);
}

void Server::announceTo(wl_resource* device, const std::shared_ptr<Selection>& selection, bool isPrimary)
{
    {
        if (isPrimary && wl_resource_get_version(device) < 2)
            return;
        wl_resource* offer = nullptr;
        if (selection) {
            offer = wl_resource_create(wl_resource_get_client(device), &zwlr_data_control_offer_v1_interface,
                wl_resource_get_version(device), 0);
            wl_resource_set_implementation(offer, &kOfferImplementation, new OfferData { this, selection }, destroyOffer);
            zwlr_data_control_device_v1_send_data_offer(device, offer);
            for (const QString& mime : selection->mimeTypes)
                zwlr_data_control_offer_v1_send_offer(offer, mime.toUtf8().constData());
        }
        if (isPrimary)
            zwlr_data_control_device_v1_send_primary_selection(device, offer);
        else
            zwlr_data_control_device_v1_send_selection(device, offer);
    }
}

void Server::sendToplevel(wl_resource* manager, Toplevel& toplevel)
{
    wl_resource* handle = wl_resource_create(wl_resource_get_client(manager), &zwlr_foreign_toplevel_handle_v1_interface,
        wl_resource_get_version(manager), 0);
    wl_resource_set_implementation(handle, &kHandleImplementation, new HandleData { this, toplevel.id }, destroyHandle);
    toplevel.handles.push_back(handle);
    zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
    zwlr_foreign_toplevel_handle_v1_send_app_id(handle, toplevel.appId.toUtf8().constData());
    zwlr_foreign_toplevel_handle_v1_send_title(handle, toplevel.title.toUtf8().constData());
    wl_array state;
    wl_array_init(&state);
    if (toplevel.isActivated)
        *static_cast<std::uint32_t*>(wl_array_add(&state, sizeof(std::uint32_t))) = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
    zwlr_foreign_toplevel_handle_v1_send_state(handle, &state);
    wl_array_release(&state);
    zwlr_foreign_toplevel_handle_v1_send_done(handle);
}

void Server::sendState(const Toplevel& toplevel)
{
    for (wl_resource* handle : toplevel.handles) {
        wl_array state;
        wl_array_init(&state);
        if (toplevel.isActivated)
            *static_cast<std::uint32_t*>(wl_array_add(&state, sizeof(std::uint32_t))) = ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        zwlr_foreign_toplevel_handle_v1_send_state(handle, &state);
        wl_array_release(&state);
        zwlr_foreign_toplevel_handle_v1_send_done(handle);
    }
}

FakeCompositor::FakeCompositor(bool offersVirtualKeyboard)
    : m_server(std::make_unique<Server>())
{
    Server& server = *m_server;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR") || !QDir(qEnvironmentVariable("XDG_RUNTIME_DIR")).exists()) {
        server.runtimeDir = std::make_unique<QTemporaryDir>();
        ::setenv("XDG_RUNTIME_DIR", server.runtimeDir->path().toLocal8Bit().constData(), 1);
    }
    server.display = wl_display_create();
    const char* name = wl_display_add_socket_auto(server.display);
    if (!name)
        throw std::runtime_error("The fake compositor found no free socket name");
    server.socketName = name;
    wl_global_create(server.display, &wl_seat_interface, 2, &server, bindSeat);
    wl_global_create(server.display, &zwlr_data_control_manager_v1_interface, 2, &server, bindManager);
    wl_global_create(server.display, &zwlr_foreign_toplevel_manager_v1_interface, 3, &server, bindToplevelManager);
    if (offersVirtualKeyboard)
        wl_global_create(server.display, &zwp_virtual_keyboard_manager_v1_interface, 1, &server, bindVirtualKeyboardManager);
    server.wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    wl_event_loop* loop = wl_display_get_event_loop(server.display);
    wl_event_loop_add_fd(loop, server.wakeFd, WL_EVENT_READABLE, wake, &server);
    server.thread = std::thread([&server, loop] {
        while (!server.isStopping) {
            wl_event_loop_dispatch(loop, -1);
            wl_display_flush_clients(server.display);
        }
    });
}

FakeCompositor::~FakeCompositor()
{
    Server& server = *m_server;
    server.run([&server] {
        wl_display_destroy_clients(server.display);
        server.isStopping = true;
    });
    server.thread.join();
    wl_display_destroy(server.display);
    ::close(server.wakeFd);
}

const std::string& FakeCompositor::socketName() const { return m_server->socketName; }

void FakeCompositor::offerSelection(const QStringList& mimeTypes, Answer answer)
{
    Server& server = *m_server;
    server.run([&server, mimeTypes, answer = std::move(answer)] {
        if (server.currentSource && server.currentSource->resource)
            zwlr_data_control_source_v1_send_cancelled(server.currentSource->resource);
        server.currentSource.reset();
        auto selection = std::make_shared<Selection>();
        selection->mimeTypes = mimeTypes;
        selection->answer = answer;
        server.announce(selection, false);
    });
}

namespace {

FakeCompositor::Answer answerWith(const std::vector<std::pair<QString, QByteArray>>& formats)
{
    return [formats](const QString& mimeType, int fd) {
        const auto found = std::find_if(formats.begin(), formats.end(), [&](const auto& format) { return format.first == mimeType; });
        if (found != formats.end()) {
            const QByteArray& bytes = found->second;
            qsizetype written = 0;
            while (written < bytes.size()) {
                const ssize_t step = ::write(fd, bytes.constData() + written, static_cast<std::size_t>(bytes.size() - written));
                if (step <= 0)
                    break;
                written += step;
            }
        }
        closeUnwritten(mimeType, fd);
    };
}

QStringList namesOf(const std::vector<std::pair<QString, QByteArray>>& formats)
{
    QStringList names;
    for (const auto& format : formats)
        names.append(format.first);
    return names;
}

} // namespace

void FakeCompositor::offerSelection(const std::vector<std::pair<QString, QByteArray>>& formats)
{
    offerSelection(namesOf(formats), answerWith(formats));
}

void FakeCompositor::offerPrimarySelection(const std::vector<std::pair<QString, QByteArray>>& formats)
{
    Server& server = *m_server;
    server.run([&server, formats] {
        auto selection = std::make_shared<Selection>();
        selection->mimeTypes = namesOf(formats);
        selection->answer = answerWith(formats);
        server.announce(selection, true);
    });
}

void FakeCompositor::clearSelection()
{
    Server& server = *m_server;
    server.run([&server] {
        if (server.currentSource && server.currentSource->resource)
            zwlr_data_control_source_v1_send_cancelled(server.currentSource->resource);
        server.currentSource.reset();
        server.announce(nullptr, false);
    });
}

std::optional<QStringList> FakeCompositor::clientSelectionTypes()
{
    Server& server = *m_server;
    return server.run([&server]() -> std::optional<QStringList> {
        if (!server.currentSource || !server.currentSource->resource)
            return std::nullopt;
        return server.currentSource->mimeTypes;
    });
}

std::optional<QByteArray> FakeCompositor::readClientSelection(const QString& mimeType, std::chrono::milliseconds timeout)
{
    Server& server = *m_server;
    const int readEnd = server.run([&server, mimeType]() -> int {
        if (!server.currentSource || !server.currentSource->resource)
            return -1;
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return -1;
        zwlr_data_control_source_v1_send_send(server.currentSource->resource, mimeType.toUtf8().constData(), fds[1]);
        ::close(fds[1]);
        wl_display_flush_clients(server.display);
        return fds[0];
    });
    if (readEnd < 0)
        return std::nullopt;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    QByteArray bytes;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd fd { readEnd, POLLIN, 0 };
        if (left.count() <= 0 || ::poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            ::close(readEnd);
            return std::nullopt;
        }
        char buffer[65536];
        const ssize_t got = ::read(readEnd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(readEnd);
    return bytes;
}

int FakeCompositor::deviceCount()
{
    Server& server = *m_server;
    return server.run([&server] { return static_cast<int>(server.devices.size()); });
}

int FakeCompositor::clientSelectionCount()
{
    Server& server = *m_server;
    return server.run([&server] { return server.clientSelections; });
}

int FakeCompositor::receiveCount()
{
    Server& server = *m_server;
    return server.run([&server] { return server.receives; });
}

int FakeCompositor::openToplevel(const QString& appId, const QString& title)
{
    Server& server = *m_server;
    return server.run([&server, appId, title] {
        server.toplevels.push_back({ server.nextToplevelId++, appId, title, false, {} });
        Toplevel& toplevel = server.toplevels.back();
        for (wl_resource* manager : server.toplevelManagers)
            server.sendToplevel(manager, toplevel);
        return toplevel.id;
    });
}

void FakeCompositor::Server::activate(int id)
{
    for (Toplevel& toplevel : toplevels) {
        const bool activated = toplevel.id == id;
        if (toplevel.isActivated != activated) {
            toplevel.isActivated = activated;
            sendState(toplevel);
        }
    }
}

void FakeCompositor::activateToplevel(int id)
{
    Server& server = *m_server;
    server.run([&server, id] { server.activate(id); });
}

int FakeCompositor::activationRequests(int id)
{
    Server& server = *m_server;
    return server.run([&server, id] {
        for (const Toplevel& toplevel : server.toplevels) {
            if (toplevel.id == id)
                return toplevel.activationRequests;
        }
        return 0;
    });
}

void FakeCompositor::setActivatesOnRequest(bool activates)
{
    Server& server = *m_server;
    server.run([&server, activates] { server.activatesOnRequest = activates; });
}

QStringList FakeCompositor::virtualKeyboardEvents()
{
    Server& server = *m_server;
    return server.run([&server] { return server.virtualKeyboardEvents; });
}

QByteArray FakeCompositor::lastVirtualKeymap()
{
    Server& server = *m_server;
    return server.run([&server] { return server.lastVirtualKeymap; });
}

int FakeCompositor::virtualKeyboardCount()
{
    Server& server = *m_server;
    return server.run([&server] { return server.virtualKeyboards; });
}

void FakeCompositor::closeToplevel(int id)
{
    Server& server = *m_server;
    server.run([&server, id] {
        const auto found = std::find_if(server.toplevels.begin(), server.toplevels.end(), [id](const Toplevel& toplevel) { return toplevel.id == id; });
        if (found == server.toplevels.end())
            return;
        for (wl_resource* handle : found->handles) {
            static_cast<HandleData*>(wl_resource_get_user_data(handle))->toplevelId = 0;
            zwlr_foreign_toplevel_handle_v1_send_closed(handle);
        }
        server.toplevels.erase(found);
    });
}

void FakeCompositor::disconnectClients()
{
    Server& server = *m_server;
    server.run([&server] {
        wl_display_destroy_clients(server.display);
        server.devices.clear();
        server.toplevelManagers.clear();
        server.currentSource.reset();
    });
}

} // namespace Platform
