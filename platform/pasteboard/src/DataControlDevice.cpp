#include "DataControlDevice.h"

#include "MimeNames.h"

#include <Platform/BuildInfo.h>
#include <Platform/PasteboardError.h>
#include <Platform/SystemLog.h>

#include <wayland/wlr-data-control-unstable-v1-client.h>

#include <wayland-client.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <future>

namespace Platform {

namespace {

const SystemLogger& logger()
{
    static const SystemLogger instance(std::string(kBundleIdentifier), "SystemPasteboard");
    return instance;
}

// A paste that takes longer than this to read what we serve is given up, so
// a program that asked and never reads holds no buffer of ours for long.
constexpr std::chrono::seconds kServeDuration { 30 };

Error lostConnection() { return pasteboardError(PasteboardErrorCode::NoDisplay, "The Wayland connection broke"); }

void onDataOffer(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static_cast<DataControlDevice*>(data)->handleDataOffer(offer);
}
void onSelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static_cast<DataControlDevice*>(data)->handleSelection(offer);
}
void onFinished(void* data, zwlr_data_control_device_v1*) { static_cast<DataControlDevice*>(data)->handleFinished(); }
void onPrimarySelection(void* data, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    static_cast<DataControlDevice*>(data)->handlePrimarySelection(offer);
}
const zwlr_data_control_device_v1_listener kDeviceListener { onDataOffer, onSelection, onFinished, onPrimarySelection };

void onOfferType(void* data, zwlr_data_control_offer_v1* offer, const char* mimeType)
{
    static_cast<DataControlDevice*>(data)->handleOfferType(offer, mimeType);
}
const zwlr_data_control_offer_v1_listener kOfferListener { onOfferType };

void onSend(void* data, zwlr_data_control_source_v1* source, const char* mimeType, std::int32_t fd)
{
    static_cast<DataControlDevice*>(data)->handleSend(source, mimeType, fd);
}
void onCancelled(void* data, zwlr_data_control_source_v1* source)
{
    static_cast<DataControlDevice*>(data)->handleCancelled(source);
}
const zwlr_data_control_source_v1_listener kSourceListener { onSend, onCancelled };

} // namespace

struct DataControlDevice::Offer {
    zwlr_data_control_offer_v1* proxy { nullptr };
    QStringList mimeTypes;

    ~Offer() { zwlr_data_control_offer_v1_destroy(proxy); }
};

struct DataControlDevice::Source {
    zwlr_data_control_source_v1* proxy { nullptr };
    std::vector<std::pair<QString, std::shared_ptr<const QByteArray>>> formats;

    ~Source() { zwlr_data_control_source_v1_destroy(proxy); }
};

namespace {

struct SyncData {
    DataControlDevice* device;
    std::uint64_t writeNumber;
    wl_callback* callback;
};

std::vector<SyncData*>& pendingSyncs()
{
    // The connection's thread only.
    thread_local std::vector<SyncData*> syncs;
    return syncs;
}

void onSyncDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* sync = static_cast<SyncData*>(data);
    std::erase(pendingSyncs(), sync);
    wl_callback_destroy(callback);
    sync->device->handleSyncDone(sync->writeNumber);
    delete sync;
}
const wl_callback_listener kSyncListener { onSyncDone };

// The answer to the sync that follows the device's creation: by then the
// compositor has sent the current selection.
struct BoundData {
    std::shared_ptr<std::promise<void>> bound;
};

void onBoundDone(void* data, wl_callback* callback, std::uint32_t)
{
    auto* bound = static_cast<BoundData*>(data);
    wl_callback_destroy(callback);
    bound->bound->set_value();
    delete bound;
}
const wl_callback_listener kBoundListener { onBoundDone };

} // namespace

std::shared_ptr<DataControlDevice> DataControlDevice::open(std::shared_ptr<WaylandConnection> connection)
{
    const std::optional<WaylandGlobal> manager = connection->global(zwlr_data_control_manager_v1_interface.name);
    const std::optional<WaylandGlobal> seat = connection->global(wl_seat_interface.name);
    if (!manager || !seat)
        return nullptr;
    // A program that asks for our content and closes its end early would
    // end this process with SIGPIPE on the next write; the write's EPIPE
    // says the same.
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL)
        ::signal(SIGPIPE, SIG_IGN);

    std::shared_ptr<DataControlDevice> device(new DataControlDevice(std::move(connection)));
    auto bound = std::make_shared<std::promise<void>>();
    std::future<void> isBound = bound->get_future();
    std::weak_ptr<DataControlDevice> bindable = device;
    device->m_connection->post([bindable, manager = *manager, seat = *seat, bound] {
        if (const std::shared_ptr<DataControlDevice> alive = bindable.lock()) {
            alive->bindOnThread(manager, seat);
            wl_callback* callback = wl_display_sync(alive->m_connection->display());
            wl_callback_add_listener(callback, &kBoundListener, new BoundData { bound });
        }
    });
    // The device is bound, and the current selection known, before the
    // first question about it; a connection that broke meanwhile drops the
    // work (and the promise).
    if (isBound.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
        return nullptr;
    try {
        isBound.get();
    } catch (const std::future_error&) {
        return nullptr;
    }
    std::weak_ptr<DataControlDevice> weak = device;
    device->m_connection->addBrokenHandler([weak] {
        if (const std::shared_ptr<DataControlDevice> alive = weak.lock()) {
            const std::lock_guard lock(alive->m_mutex);
            alive->m_isBroken = true;
            alive->m_writeConfirmed.notify_all();
        }
    });
    return device;
}

DataControlDevice::DataControlDevice(std::shared_ptr<WaylandConnection> connection)
    : m_connection(std::move(connection))
    , m_changesFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

DataControlDevice::~DataControlDevice()
{
    if (m_connection->isCurrent()) {
        destroyOnThread();
    } else {
        auto destroyed = std::make_shared<std::promise<void>>();
        std::future<void> isDestroyed = destroyed->get_future();
        m_connection->post([this, destroyed] {
            destroyOnThread();
            destroyed->set_value();
        });
        // Work dropped by a broken connection breaks the promise at once; a
        // connection that broke with the work queued never runs it. The
        // listeners cannot fire after either.
        while (isDestroyed.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
            if (m_connection->isBroken())
                break;
        }
    }
    if (m_changesFd >= 0)
        ::close(m_changesFd);
}

void DataControlDevice::bindOnThread(const WaylandGlobal& managerGlobal, const WaylandGlobal& seatGlobal)
{
    m_seat = static_cast<wl_seat*>(m_connection->bind(seatGlobal, wl_seat_interface, 1));
    m_manager = static_cast<zwlr_data_control_manager_v1*>(
        m_connection->bind(managerGlobal, zwlr_data_control_manager_v1_interface, 2));
    m_device = zwlr_data_control_manager_v1_get_data_device(m_manager, m_seat);
    zwlr_data_control_device_v1_add_listener(m_device, &kDeviceListener, this);
}

void DataControlDevice::destroyOnThread()
{
    std::erase_if(pendingSyncs(), [this](SyncData* sync) {
        if (sync->device != this)
            return false;
        wl_callback_destroy(sync->callback);
        delete sync;
        return true;
    });
    m_source.reset();
    m_currentOffer.reset();
    m_pendingOffers.clear();
    if (m_device)
        zwlr_data_control_device_v1_destroy(m_device);
    if (m_manager)
        zwlr_data_control_manager_v1_destroy(m_manager);
    if (m_seat)
        wl_seat_destroy(m_seat);
    m_device = nullptr;
    m_manager = nullptr;
    m_seat = nullptr;
    wl_display_flush(m_connection->display());
}

DataControlDevice::Selection DataControlDevice::selection() const
{
    const std::lock_guard lock(m_mutex);
    return m_selection;
}

void DataControlDevice::drainChanges() const
{
    std::uint64_t count = 0;
    static_cast<void>(::read(m_changesFd, &count, sizeof count));
}

bool DataControlDevice::isBroken() const
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_isBroken)
            return true;
    }
    return m_connection->isBroken();
}

void DataControlDevice::raiseGeneration(Selection next)
{
    {
        const std::lock_guard lock(m_mutex);
        next.generation = m_selection.generation + 1;
        m_selection = std::move(next);
        m_generation.store(m_selection.generation);
    }
    const std::uint64_t one = 1;
    static_cast<void>(::write(m_changesFd, &one, sizeof one));
}

void DataControlDevice::handleDataOffer(zwlr_data_control_offer_v1* proxy)
{
    auto offer = std::make_unique<Offer>();
    offer->proxy = proxy;
    zwlr_data_control_offer_v1_add_listener(proxy, &kOfferListener, this);
    m_pendingOffers.push_back(std::move(offer));
}

void DataControlDevice::handleOfferType(zwlr_data_control_offer_v1* proxy, const char* mimeType)
{
    for (const std::unique_ptr<Offer>& offer : m_pendingOffers) {
        if (offer->proxy == proxy) {
            offer->mimeTypes.append(QString::fromUtf8(mimeType));
            return;
        }
    }
}

void DataControlDevice::handleSelection(zwlr_data_control_offer_v1* proxy)
{
    std::unique_ptr<Offer> next;
    const auto found = std::find_if(m_pendingOffers.begin(), m_pendingOffers.end(),
        [proxy](const std::unique_ptr<Offer>& offer) { return proxy && offer->proxy == proxy; });
    if (found != m_pendingOffers.end()) {
        next = std::move(*found);
        m_pendingOffers.erase(found);
    }
    // A pipe already handed to a reader stays open when its offer goes:
    // the owner finishes writing it or closes it.
    m_currentOffer = std::move(next);
    if (m_awaitedWrite != 0)
        m_selectionSinceWrite = true;
    raiseGeneration({ 0, m_currentOffer ? m_currentOffer->mimeTypes : QStringList {}, false });
}

void DataControlDevice::handlePrimarySelection(zwlr_data_control_offer_v1* proxy)
{
    // The primary selection (what middle-click pastes) is never taken.
    std::erase_if(m_pendingOffers, [proxy](const std::unique_ptr<Offer>& offer) { return offer->proxy == proxy; });
}

void DataControlDevice::handleFinished()
{
    // The seat went away: the device is inert and nothing more arrives.
    logger().write(LogType::Error, "The compositor ended the clipboard device");
    m_currentOffer.reset();
    m_pendingOffers.clear();
    const std::lock_guard lock(m_mutex);
    m_isBroken = true;
    m_writeConfirmed.notify_all();
}

Result<int> DataControlDevice::receive(std::uint64_t generation, const QString& mimeType, std::chrono::milliseconds timeout)
{
    struct Pending {
        std::mutex mutex;
        std::condition_variable done;
        bool isDone { false };
        bool isAbandoned { false };
        Result<int> result { -1 };
    };
    auto pending = std::make_shared<Pending>();
    std::weak_ptr<DataControlDevice> weak = weak_from_this();
    m_connection->post([weak, pending, generation, mime = mimeType.toUtf8()] {
        Result<int> result = lostConnection();
        if (const std::shared_ptr<DataControlDevice> device = weak.lock()) {
            int fds[2] = { -1, -1 };
            if (device->m_currentOffer == nullptr || device->generation() != generation) {
                result = pasteboardError(PasteboardErrorCode::ContentChanged, "The clipboard changed while it was read");
            } else if (::pipe2(fds, O_CLOEXEC) != 0) {
                result = pasteboardError(PasteboardErrorCode::Unreadable, "No pipe for the clipboard's content");
            } else {
                // The request carries a copy of the write end.
                zwlr_data_control_offer_v1_receive(device->m_currentOffer->proxy, mime.constData(), fds[1]);
                ::close(fds[1]);
                result = fds[0];
            }
        }
        const std::lock_guard lock(pending->mutex);
        if (pending->isAbandoned && result) {
            ::close(*result);
            return;
        }
        pending->result = std::move(result);
        pending->isDone = true;
        pending->done.notify_all();
    });
    std::unique_lock lock(pending->mutex);
    if (!pending->done.wait_for(lock, timeout, [&] { return pending->isDone || isBroken(); })) {
        pending->isAbandoned = true;
        return pasteboardError(PasteboardErrorCode::Timeout, "The Wayland connection did not answer");
    }
    if (!pending->isDone) {
        pending->isAbandoned = true;
        return lostConnection();
    }
    return std::move(pending->result);
}

std::uint64_t DataControlDevice::setSelection(std::vector<MimeFormat> formats, std::chrono::milliseconds timeout)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(m_mutex);
        number = ++m_nextWriteNumber;
    }
    std::weak_ptr<DataControlDevice> weak = weak_from_this();
    m_connection->post([weak, number, formats = std::move(formats)] {
        const std::shared_ptr<DataControlDevice> device = weak.lock();
        if (!device || !device->m_device)
            return;
        std::unique_ptr<Source> source;
        if (!formats.empty()) {
            source = std::make_unique<Source>();
            source->proxy = zwlr_data_control_manager_v1_create_data_source(device->m_manager);
            zwlr_data_control_source_v1_add_listener(source->proxy, &kSourceListener, device.get());
            for (const MimeFormat& format : formats) {
                zwlr_data_control_source_v1_offer(source->proxy, format.name.toUtf8().constData());
                source->formats.emplace_back(format.name, std::make_shared<const QByteArray>(format.data));
            }
        }
        zwlr_data_control_device_v1_set_selection(device->m_device, source ? source->proxy : nullptr);
        // The old source answers no more once the new one is set.
        device->m_source = std::move(source);
        device->m_awaitedWrite = number;
        device->m_selectionSinceWrite = false;
        // The compositor handles our requests in order: the echo of this
        // selection comes before the sync's answer, after any other
        // program's selection that it handled first.
        auto* sync = new SyncData { device.get(), number, wl_display_sync(device->m_connection->display()) };
        wl_callback_add_listener(sync->callback, &kSyncListener, sync);
        pendingSyncs().push_back(sync);
    });

    std::unique_lock lock(m_mutex);
    if (!m_writeConfirmed.wait_for(lock, timeout, [&] { return m_confirmedWrite >= number || m_isBroken; })) {
        lock.unlock();
        logger().write(LogType::Error, "The compositor did not confirm a clipboard write in time");
        raiseGeneration({ 0, {}, false });
        return generation();
    }
    if (m_confirmedWrite < number) {
        // No connection: the write did not happen, but it counts as one.
        lock.unlock();
        raiseGeneration({ 0, {}, false });
    }
    return generation();
}

void DataControlDevice::handleSyncDone(std::uint64_t writeNumber)
{
    if (writeNumber == m_awaitedWrite) {
        if (m_selectionSinceWrite) {
            const std::lock_guard lock(m_mutex);
            m_selection.isOwn = m_source != nullptr;
        } else {
            // The compositor announced nothing (it refused the source):
            // the write still counts once.
            raiseGeneration({ 0, {}, false });
        }
        m_awaitedWrite = 0;
    }
    const std::lock_guard lock(m_mutex);
    m_confirmedWrite = std::max(m_confirmedWrite, writeNumber);
    m_writeConfirmed.notify_all();
}

void DataControlDevice::handleSend(zwlr_data_control_source_v1* proxy, const char* mimeType, int fd)
{
    if (!m_source || m_source->proxy != proxy) {
        ::close(fd);
        return;
    }
    const QString asked = QString::fromUtf8(mimeType);
    auto found = std::find_if(m_source->formats.begin(), m_source->formats.end(), [&](const auto& format) { return format.first == asked; });
    if (found == m_source->formats.end()) {
        const QString normalized = MimeNames::normalizedMime(asked);
        found = std::find_if(m_source->formats.begin(), m_source->formats.end(),
            [&](const auto& format) { return MimeNames::normalizedMime(format.first) == normalized; });
    }
    if (found == m_source->formats.end()) {
        ::close(fd);
        return;
    }
    serve(found->second, fd);
}

void DataControlDevice::serve(std::shared_ptr<const QByteArray> bytes, int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        ::close(fd);
        return;
    }
    // Written as far as the pipe takes it now, the rest whenever the reader
    // makes room, so a slow paste holds up no other request.
    auto written = std::make_shared<qsizetype>(0);
    auto writeSome = [bytes, written, fd]() -> bool {
        while (*written < bytes->size()) {
            const ssize_t step = ::write(fd, bytes->constData() + *written, static_cast<std::size_t>(bytes->size() - *written));
            if (step > 0) {
                *written += step;
                continue;
            }
            if (step < 0 && errno == EINTR)
                continue;
            if (step < 0 && errno == EAGAIN)
                return true;
            break; // the reader went away
        }
        ::close(fd);
        return false;
    };
    if (!writeSome())
        return;
    m_connection->watch(fd, POLLOUT, std::chrono::steady_clock::now() + kServeDuration, [writeSome, fd](short revents) mutable {
        if (revents == 0) {
            ::close(fd);
            return false;
        }
        return writeSome();
    });
}

void DataControlDevice::handleCancelled(zwlr_data_control_source_v1* proxy)
{
    if (m_source && m_source->proxy == proxy) {
        m_source.reset();
        const std::lock_guard lock(m_mutex);
        m_selection.isOwn = false;
    }
}

} // namespace Platform
