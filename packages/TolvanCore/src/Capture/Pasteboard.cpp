#include <TolvanCore/Pasteboard.h>

#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/PreparedCapture.h>
#include <TolvanCore/PasteboardWriter.h>

#include <Platform/PasteboardError.h>
#include <Platform/Workspace.h>

#include <malloc.h>

namespace TolvanCore {

namespace {

// Past this many bytes or items a copy's freed memory is handed back to the
// system at once: glibc keeps freed memory, in the worker's arena too, for
// reuse otherwise.
constexpr qsizetype kLargeCaptureBytes = 4 * 1024 * 1024;
constexpr std::size_t kLargeCaptureItems = 1000;

qsizetype byteCount(const std::vector<PasteboardItem>& items)
{
    qsizetype total = 0;
    for (const PasteboardItem& item : items) {
        for (const QByteArray& bytes : item.dataByType())
            total += bytes.size();
    }
    return total;
}

const QString kRemoteClipboardType = QStringLiteral("com.apple.is-remote-clipboard");
const QString kSpreadsheetBundleIdentifier = QStringLiteral("com.microsoft.excel");

// Content from another device: only these survive, since its other types
// may name files and applications of that device.
const QStringList& remoteTypes()
{
    static const QStringList types { QStringLiteral("public.utf8-plain-text"), QStringLiteral("public.text"),
        QStringLiteral("public.rtf") };
    return types;
}

// The spreadsheet's other types are huge renderings of the same cells.
const QStringList& spreadsheetTypes()
{
    static const QStringList types { QStringLiteral("public.utf16-plain-text"),
        QStringLiteral("public.utf8-plain-text") };
    return types;
}

} // namespace

Pasteboard::Pasteboard(std::int64_t savedChangeToken, std::shared_ptr<Platform::Pasteboard> systemPasteboard,
    std::shared_ptr<const Platform::Workspace> workspace, Platform::Scheduler& scheduler)
    : m_systemPasteboard(std::move(systemPasteboard))
    , m_workspace(std::move(workspace))
    , m_scheduler(scheduler)
{
    m_lastChangeToken = savedChangeToken != 0 ? savedChangeToken : m_systemPasteboard->changeCount();
}

Pasteboard::~Pasteboard()
{
    // Readings still running answer into nothing.
    m_guard.invalidate();
    stopPolling();
    m_preparationQueue.reset();
}

bool Pasteboard::isReadPending() const { return m_reading || (m_syncTimer && m_syncTimer->isValid()); }

void Pasteboard::startPolling()
{
    if (m_pollTimer)
        return;
    m_lastChangeToken = m_systemPasteboard->changeCount();
    m_pollTimer = m_scheduler.scheduleRepeating(kPollInterval, kPollTolerance, [this] { handlePollTimer(); });
}

void Pasteboard::stopPolling()
{
    if (m_pollTimer)
        m_pollTimer->invalidate();
    if (m_syncTimer)
        m_syncTimer->invalidate();
    m_pollTimer.reset();
    m_syncTimer.reset();
    // A reading that is still out will find itself overtaken.
    ++m_readGeneration;
    m_reading = false;
}

void Pasteboard::handlePollTimer()
{
    if (m_systemPasteboard->changeCount() == m_lastChangeToken)
        return;
    m_lastChangeToken = m_systemPasteboard->changeCount();
    if (m_syncTimer)
        m_syncTimer->invalidate();
    m_syncTimer = m_scheduler.scheduleOnce(kReadDelay, [this] { handleSyncTimer(); });
}

void Pasteboard::handleSyncTimer() { readItems(); }

void Pasteboard::readItems()
{
    m_lastChangeToken = m_systemPasteboard->changeCount();
    std::vector<PasteboardItem>().swap(m_cachedItems);
    m_ownerWindow = 0;
    const std::uint64_t generation = ++m_readGeneration;
    m_reading = true;
    const Platform::WeakToken<Pasteboard> token = m_guard.token();
    m_systemPasteboard->readListing([token, generation](Platform::Result<Platform::PasteboardListing> listing) {
        if (Pasteboard* self = token.get())
            self->finishListing(generation, listing);
    });
}

void Pasteboard::logReadFailure(const Platform::Error& error)
{
    // The poll has seen the newer change and reads that one; nothing is lost.
    if (Platform::hasCode(error, Platform::PasteboardErrorCode::ContentChanged)) {
        m_logger->debug("Pasteboard changed while it was read, reading again");
        return;
    }
    m_logger->error("Error reading system pasteboard items: " + error.message);
}

void Pasteboard::finishListing(std::uint64_t generation, const Platform::Result<Platform::PasteboardListing>& listing)
{
    if (generation != m_readGeneration)
        return;
    if (!listing) {
        m_reading = false;
        logReadFailure(listing.error());
        return;
    }
    // Asked before any byte is copied, so content the user keeps out of the
    // history (a password, say) never enters this process's memory.
    if (m_delegate && m_delegate->shouldSkipChange(listing->allTypes(), listing->ownerApplication)) {
        m_reading = false;
        return;
    }
    m_ownerWindow = listing->ownerWindow;
    const Platform::WeakToken<Pasteboard> token = m_guard.token();
    if (listing->hasUnreadLinks) {
        // The link types are known only once the URI lists are read; the
        // completed listing (which has none unread) is judged again.
        m_systemPasteboard->readLinks(*listing, [token, generation](Platform::Result<Platform::PasteboardListing> linked) {
            if (Pasteboard* self = token.get())
                self->finishListing(generation, linked);
        });
        return;
    }
    m_systemPasteboard->readItems(wantedTypes(*listing),
        [token, generation](Platform::Result<std::vector<Platform::SystemPasteboardItem>> items) {
            if (Pasteboard* self = token.get())
                self->finishItems(generation, items);
        });
}

Platform::PasteboardListing Pasteboard::wantedTypes(const Platform::PasteboardListing& listing) const
{
    const bool remote = listing.allTypes().contains(kRemoteClipboardType);
    bool spreadsheet = false;
    if (m_workspace) {
        if (auto front = m_workspace->frontApplication(); front && !front->bundleIdentifier.isEmpty())
            spreadsheet = front->bundleIdentifier.toLower() == kSpreadsheetBundleIdentifier;
    }
    const QStringList& unsupported = PasteboardType::unsupportedTypes();

    // The remote and spreadsheet rules each keep only their text types and
    // together keep what both do; either one replaces the unsupported-type rule.
    const auto passedOver = [&](const QString& type) {
        if (remote && !remoteTypes().contains(type))
            return true;
        if (spreadsheet && !spreadsheetTypes().contains(type))
            return true;
        return !remote && !spreadsheet && unsupported.contains(type);
    };
    Platform::PasteboardListing wanted = listing;
    for (QStringList& types : wanted.itemTypes)
        types.removeIf(passedOver);
    return wanted;
}

void Pasteboard::finishItems(std::uint64_t generation,
    const Platform::Result<std::vector<Platform::SystemPasteboardItem>>& items)
{
    if (generation != m_readGeneration)
        return;
    if (!items) {
        m_reading = false;
        logReadFailure(items.error());
        return;
    }
    // The bytes are shared with the reading's, never copied.
    std::vector<PasteboardItem> read;
    read.reserve(items->size());
    for (const Platform::SystemPasteboardItem& systemItem : *items) {
        PasteboardItem item;
        for (const QString& type : systemItem.types()) {
            if (auto data = systemItem.data(type))
                item.setData(std::move(data), type);
        }
        if (!item.types().isEmpty())
            read.push_back(std::move(item));
    }
    // An owner offering an empty text (a password tool clearing what it
    // put there) leaves the clipboard empty, not a copy of nothing.
    if (byteCount(read) == 0)
        read.clear();
    if (!m_delegate || !m_delegate->wantsPreparedCapture() || read.empty()) {
        m_reading = false;
        m_cachedItems = std::move(read);
        if (m_delegate)
            m_delegate->didReadItems(*this);
        return;
    }
    if (PreparedCapture::isQuickToPrepare(read)) {
        // Two thread switches would cost more than the work.
        finishPreparing(generation, std::make_unique<PreparedCapture>(PreparedCapture::prepare(std::move(read))));
        return;
    }
    if (!m_preparationQueue)
        m_preparationQueue = Platform::makeSerialQueue(Platform::queueLabel("capture.preparation"), Platform::QueuePriority::UserInitiated);
    const Platform::WeakToken<Pasteboard> token = m_guard.token();
    m_preparationQueue->async([token, generation, read = std::move(read)]() mutable {
        // Shared only to cross the queue (its tasks are copyable); moved out on arrival.
        auto prepared = std::make_shared<PreparedCapture>(PreparedCapture::prepare(std::move(read)));
        Platform::DispatchQueue::main().async([token, generation, prepared = std::move(prepared)]() {
            if (Pasteboard* self = token.get())
                self->finishPreparing(generation, std::make_unique<PreparedCapture>(std::move(*prepared)));
        });
    });
}

void Pasteboard::finishPreparing(std::uint64_t generation, std::unique_ptr<PreparedCapture> prepared)
{
    if (generation != m_readGeneration)
        return;
    m_reading = false;
    const bool isLarge = byteCount(prepared->items) > kLargeCaptureBytes || prepared->items.size() > kLargeCaptureItems;
    m_cachedItems = prepared->items;
    m_preparedCapture = std::move(prepared);
    if (m_delegate)
        m_delegate->didReadItems(*this);
    m_preparedCapture.reset();
    // clear() would keep the array of a large copy for as long as the program runs.
    std::vector<PasteboardItem>().swap(m_cachedItems);
    if (!isLarge)
        return;
    malloc_trim(0);
    // What the index and the lists build from a large copy is freed later and
    // between blocks that stay, where the heap's own trimming cannot reach.
    if (m_lateTrimTimer)
        m_lateTrimTimer->invalidate();
    m_lateTrimTimer = m_scheduler.scheduleOnce(kLateTrimDelay, [] { malloc_trim(0); });
}

Platform::Result<std::int64_t> Pasteboard::writeItems(const std::vector<std::vector<PasteboardItem>>& items)
{
    auto changeCount = PasteboardWriter::write(items, *m_systemPasteboard);
    if (changeCount)
        m_lastChangeToken = *changeCount;
    return changeCount;
}

} // namespace TolvanCore
