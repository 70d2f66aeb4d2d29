#include <Platform/PasteboardImpl.h>

#include "X11SelectionReader.h"

#include <Platform/DispatchQueue.h>
#include <Platform/Fatal.h>
#include <Platform/PasteboardError.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/MainThreadCheck.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace Platform {

namespace {

QClipboard& clipboard()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        fatalError("The pasteboard needs a Qt GUI application");
    return *QGuiApplication::clipboard();
}

std::vector<MimeFormat> formatsOf(const QMimeData* mimeData)
{
    std::vector<MimeFormat> formats;
    if (!mimeData)
        return formats;
    for (const QString& format : mimeData->formats())
        formats.push_back({ format, mimeData->data(format) });
    return formats;
}

Error contentChanged()
{
    return pasteboardError(PasteboardErrorCode::ContentChanged, "The clipboard changed while it was read");
}

} // namespace

struct PasteboardImpl::State {
    struct Reading {
        std::uint64_t id { 0 };
        std::int64_t changeCount { 0 };
        X11SelectionReader::Listing listing;
        bool isLocal { false };

        PasteboardListing publicListing() const
        {
            return { changeCount, listing.plan.itemTypes(), id, listing.plan.hasUnreadLinks, listing.ownerApplication,
                listing.ownerApplicationWindow };
        }
    };

    State(PasteboardReadLimits readLimits, std::shared_ptr<ApplicationResolver> applicationResolver)
        : limits(readLimits)
        , resolver(std::move(applicationResolver))
    {
    }

    // Content this process holds is read from Qt's copy: asking our own
    // connection through the X server would only come back to this thread.
    bool readsLocally() const
    {
        return QGuiApplication::platformName() != QLatin1StringView("xcb") || clipboard().ownsClipboard();
    }

    DispatchQueue& readerQueue()
    {
        if (!queue) {
            queue = makeSerialQueue(queueLabel("pasteboard.reader"), QueuePriority::UserInitiated);
            reader = std::make_shared<X11SelectionReader>(limits, resolver);
        }
        return *queue;
    }

    // The reading `wanted` came from, while the count stands where it began.
    const Reading* currentReading(const PasteboardListing& wanted) const
    {
        if (!reading || reading->id != wanted.readingId || reading->changeCount != changeCount)
            return nullptr;
        return &*reading;
    }

    PasteboardReadLimits limits;
    std::shared_ptr<ApplicationResolver> resolver;
    std::int64_t changeCount { 0 };
    std::uint64_t lastReadingId { 0 };
    std::optional<Reading> reading;
    // Used only on `queue`; the queue's work items share it so that it
    // outlives the last of them.
    std::shared_ptr<X11SelectionReader> reader;
    std::unique_ptr<DispatchQueue> queue;
};

PasteboardImpl::PasteboardImpl(PasteboardReadLimits limits, std::shared_ptr<ApplicationResolver> resolver)
    : m_state(std::make_shared<State>(limits, std::move(resolver)))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    State* state = m_state.get();
    QObject::connect(&clipboard(), &QClipboard::dataChanged, &m_receiver, [state] { ++state->changeCount; });
}

PasteboardImpl::~PasteboardImpl() = default;

std::int64_t PasteboardImpl::changeCount() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_state->changeCount;
}

void PasteboardImpl::readListing(ListingHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::uint64_t id = ++m_state->lastReadingId;
    const std::int64_t startCount = m_state->changeCount;
    std::weak_ptr<State> weakState = m_state;

    // Delivered on the main queue, and only while the count stands where the
    // reading began.
    auto deliver = [weakState, id, startCount, handler = std::move(handler)](Result<X11SelectionReader::Listing> read, bool isLocal) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (!read) {
            handler(read.error());
            return;
        }
        if (state->changeCount != startCount) {
            handler(contentChanged());
            return;
        }
        state->reading = State::Reading { id, startCount, std::move(*read), isLocal };
        handler(state->reading->publicListing());
    };

    if (m_state->readsLocally()) {
        X11SelectionReader::Listing local;
        local.plan = planFormatsRead(formatsOf(clipboard().mimeData()));
        DispatchQueue::main().async([deliver = std::move(deliver), local = std::move(local)]() mutable { deliver(std::move(local), true); });
        return;
    }
    DispatchQueue& queue = m_state->readerQueue();
    queue.async([reader = m_state->reader, deliver = std::move(deliver)]() mutable {
        Result<X11SelectionReader::Listing> read = reader->readListing();
        DispatchQueue::main().async([deliver = std::move(deliver), read = std::move(read)]() mutable { deliver(std::move(read), false); });
    });
}

void PasteboardImpl::readLinks(const PasteboardListing& listing, ListingHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const State::Reading* reading = m_state->currentReading(listing);
    if (!reading) {
        DispatchQueue::main().async([handler = std::move(handler)] { handler(contentChanged()); });
        return;
    }
    if (!reading->listing.plan.hasUnreadLinks) {
        DispatchQueue::main().async([handler = std::move(handler), listed = reading->publicListing()] { handler(listed); });
        return;
    }
    std::weak_ptr<State> weakState = m_state;
    auto deliver = [weakState, id = reading->id, handler = std::move(handler)](Result<X11SelectionReader::Listing> read) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (!read) {
            handler(read.error());
            return;
        }
        if (!state->reading || state->reading->id != id || state->reading->changeCount != state->changeCount) {
            handler(contentChanged());
            return;
        }
        state->reading->listing = std::move(*read);
        handler(state->reading->publicListing());
    };
    DispatchQueue& queue = m_state->readerQueue();
    queue.async([reader = m_state->reader, listed = reading->listing, deliver = std::move(deliver)]() mutable {
        Result<X11SelectionReader::Listing> read = reader->readLinks(listed);
        DispatchQueue::main().async([deliver = std::move(deliver), read = std::move(read)]() mutable { deliver(std::move(read)); });
    });
}

void PasteboardImpl::readItems(const PasteboardListing& wanted, ItemsHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const State::Reading* reading = m_state->currentReading(wanted);
    if (!reading) {
        DispatchQueue::main().async([handler = std::move(handler)] { handler(contentChanged()); });
        return;
    }
    std::weak_ptr<State> weakState = m_state;
    auto deliver = [weakState, startCount = reading->changeCount, handler = std::move(handler)](Result<std::vector<SystemPasteboardItem>> items) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (items && state->changeCount != startCount)
            handler(contentChanged());
        else
            handler(std::move(items));
    };

    if (reading->isLocal) {
        // A local plan holds every byte already.
        Result<std::vector<SystemPasteboardItem>> items = resolvePasteboardRead(reading->listing.plan, wanted.itemTypes,
            [](const QString&) -> Result<std::optional<QByteArray>> { return std::optional<QByteArray> {}; });
        DispatchQueue::main().async([deliver = std::move(deliver), items = std::move(items)]() mutable { deliver(std::move(items)); });
        return;
    }
    DispatchQueue& queue = m_state->readerQueue();
    queue.async([reader = m_state->reader, listed = reading->listing, types = wanted.itemTypes,
                    deliver = std::move(deliver)]() mutable {
        Result<std::vector<SystemPasteboardItem>> items = reader->readItems(listed, types);
        DispatchQueue::main().async([deliver = std::move(deliver), items = std::move(items)]() mutable { deliver(std::move(items)); });
    });
}

std::int64_t PasteboardImpl::clearContents()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Owning empty content is one owner change whatever held the clipboard
    // before; QClipboard::clear() changes, and counts, nothing when the
    // clipboard has no owner.
    clipboard().setMimeData(new QMimeData);
    return m_state->changeCount;
}

std::int64_t PasteboardImpl::writeItems(const std::vector<SystemPasteboardItem>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* mimeData = new QMimeData;
    for (const MimeFormat& format : mimeFormatsForItems(items))
        mimeData->setData(format.name, format.data);
    clipboard().setMimeData(mimeData);
    return m_state->changeCount;
}

} // namespace Platform
