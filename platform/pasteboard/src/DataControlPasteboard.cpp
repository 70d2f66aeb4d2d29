#include <Platform/DataControlPasteboard.h>

#include "DataControlDevice.h"
#include "DataControlReader.h"
#include "MimeNames.h"

#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/PasteboardError.h>
#include <Platform/PasteboardMimeMapping.h>

namespace Platform {

namespace {

Error contentChanged()
{
    return pasteboardError(PasteboardErrorCode::ContentChanged, "The clipboard changed while it was read");
}

} // namespace

std::vector<MimeFormat> dataControlFormatsForItems(const std::vector<SystemPasteboardItem>& items)
{
    std::vector<MimeFormat> formats = mimeFormatsForItems(items);
    const auto utf8 = std::find_if(formats.begin(), formats.end(),
        [](const MimeFormat& format) { return format.name == MimeNames::kUtf8PlainTextMime; });
    if (utf8 != formats.end())
        formats.insert(std::next(utf8), MimeFormat { QString(MimeNames::kUtf8StringTarget), utf8->data });
    return formats;
}

struct DataControlPasteboard::State {
    struct Reading {
        std::uint64_t id { 0 };
        std::int64_t changeCount { 0 };
        DataControlReader::Listing listing;
        bool isLocal { false };

        PasteboardListing publicListing() const
        {
            return { changeCount, listing.plan.itemTypes(), id, listing.plan.hasUnreadLinks, std::nullopt, 0 };
        }
    };

    State(std::shared_ptr<DataControlDevice> dataDevice, PasteboardReadLimits readLimits)
        : device(std::move(dataDevice))
        , limits(readLimits)
        , reader(std::make_shared<DataControlReader>(device, limits))
        , queue(makeSerialQueue(queueLabel("pasteboard.datacontrol.reader"), QueuePriority::UserInitiated))
    {
    }

    std::int64_t changeCount() const { return static_cast<std::int64_t>(device->generation()); }

    // The selection is our own write, still answered by our source: read
    // from our copy, not through the compositor and back.
    bool readsLocally() const
    {
        const DataControlDevice::Selection selection = device->selection();
        return selection.isOwn && selection.generation == ownGeneration;
    }

    const Reading* currentReading(const PasteboardListing& wanted) const
    {
        if (!reading || reading->id != wanted.readingId || reading->changeCount != changeCount())
            return nullptr;
        return &*reading;
    }

    std::shared_ptr<DataControlDevice> device;
    PasteboardReadLimits limits;
    std::uint64_t lastReadingId { 0 };
    std::optional<Reading> reading;
    std::vector<MimeFormat> ownFormats;
    std::uint64_t ownGeneration { 0 };
    // Used only on `queue`; its work items share it.
    std::shared_ptr<DataControlReader> reader;
    std::unique_ptr<DispatchQueue> queue;
};

std::unique_ptr<DataControlPasteboard> DataControlPasteboard::open(std::shared_ptr<WaylandConnection> connection,
    PasteboardReadLimits limits)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::shared_ptr<DataControlDevice> device = DataControlDevice::open(std::move(connection));
    if (!device)
        return nullptr;
    return std::unique_ptr<DataControlPasteboard>(new DataControlPasteboard(std::make_shared<State>(std::move(device), limits)));
}

DataControlPasteboard::DataControlPasteboard(std::shared_ptr<State> state)
    : m_state(std::move(state))
{
}

DataControlPasteboard::~DataControlPasteboard() = default;

std::int64_t DataControlPasteboard::changeCount() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_state->changeCount();
}

void DataControlPasteboard::readListing(ListingHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::uint64_t id = ++m_state->lastReadingId;
    const std::int64_t startCount = m_state->changeCount();
    std::weak_ptr<State> weakState = m_state;

    auto deliver = [weakState, id, startCount, handler = std::move(handler)](Result<DataControlReader::Listing> read, bool isLocal) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (!read) {
            handler(read.error());
            return;
        }
        if (state->changeCount() != startCount) {
            handler(contentChanged());
            return;
        }
        state->reading = State::Reading { id, startCount, std::move(*read), isLocal };
        handler(state->reading->publicListing());
    };

    if (m_state->readsLocally()) {
        DataControlReader::Listing local;
        local.plan = planFormatsRead(m_state->ownFormats);
        local.generation = m_state->ownGeneration;
        DispatchQueue::main().async([deliver = std::move(deliver), local = std::move(local)]() mutable { deliver(std::move(local), true); });
        return;
    }
    m_state->queue->async([reader = m_state->reader, deliver = std::move(deliver)]() mutable {
        Result<DataControlReader::Listing> read = reader->readListing();
        DispatchQueue::main().async([deliver = std::move(deliver), read = std::move(read)]() mutable { deliver(std::move(read), false); });
    });
}

void DataControlPasteboard::readLinks(const PasteboardListing& listing, ListingHandler handler)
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
    auto deliver = [weakState, id = reading->id, handler = std::move(handler)](Result<DataControlReader::Listing> read) {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (!read) {
            handler(read.error());
            return;
        }
        if (!state->reading || state->reading->id != id || state->reading->changeCount != state->changeCount()) {
            handler(contentChanged());
            return;
        }
        state->reading->listing = std::move(*read);
        handler(state->reading->publicListing());
    };
    m_state->queue->async([reader = m_state->reader, listed = reading->listing, deliver = std::move(deliver)]() mutable {
        Result<DataControlReader::Listing> read = reader->readLinks(listed);
        DispatchQueue::main().async([deliver = std::move(deliver), read = std::move(read)]() mutable { deliver(std::move(read)); });
    });
}

void DataControlPasteboard::readItems(const PasteboardListing& wanted, ItemsHandler handler)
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
        if (items && state->changeCount() != startCount)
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
    m_state->queue->async([reader = m_state->reader, listed = reading->listing, types = wanted.itemTypes,
                              deliver = std::move(deliver)]() mutable {
        Result<std::vector<SystemPasteboardItem>> items = reader->readItems(listed, types);
        DispatchQueue::main().async([deliver = std::move(deliver), items = std::move(items)]() mutable { deliver(std::move(items)); });
    });
}

std::int64_t DataControlPasteboard::clearContents()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->ownFormats.clear();
    m_state->ownGeneration = m_state->device->setSelection({}, kWriteTimeout);
    return m_state->changeCount();
}

std::int64_t DataControlPasteboard::writeItems(const std::vector<SystemPasteboardItem>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    std::vector<MimeFormat> formats = dataControlFormatsForItems(items);
    m_state->ownFormats = formats;
    m_state->ownGeneration = m_state->device->setSelection(std::move(formats), kWriteTimeout);
    return m_state->changeCount();
}

} // namespace Platform
