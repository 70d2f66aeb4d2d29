#include <TolvanCore/Pasteboard.h>

#include <TolvanCore/PasteboardType.h>
#include <TolvanCore/PasteboardWriter.h>

#include <Platform/PasteboardError.h>
#include <Platform/Workspace.h>

namespace TolvanCore {

namespace {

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
    , m_self(std::make_shared<Pasteboard*>(this))
{
    m_lastChangeToken = savedChangeToken != 0 ? savedChangeToken : m_systemPasteboard->changeCount();
}

Pasteboard::~Pasteboard()
{
    // Readings still running answer into nothing.
    *m_self = nullptr;
    stopPolling();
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
    m_cachedItems.clear();
    const std::uint64_t generation = ++m_readGeneration;
    m_reading = true;
    std::weak_ptr<Pasteboard*> weakSelf = m_self;
    m_systemPasteboard->readListing([weakSelf, generation](Platform::Result<Platform::PasteboardListing> listing) {
        if (auto self = weakSelf.lock(); self && *self)
            (*self)->finishListing(generation, listing);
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
    std::weak_ptr<Pasteboard*> weakSelf = m_self;
    if (listing->hasUnreadLinks) {
        // The link types are known only once the URI lists are read; the
        // completed listing (which has none unread) is judged again.
        m_systemPasteboard->readLinks(*listing, [weakSelf, generation](Platform::Result<Platform::PasteboardListing> linked) {
            if (auto self = weakSelf.lock(); self && *self)
                (*self)->finishListing(generation, linked);
        });
        return;
    }
    m_systemPasteboard->readItems(wantedTypes(*listing),
        [weakSelf, generation](Platform::Result<std::vector<Platform::SystemPasteboardItem>> items) {
            if (auto self = weakSelf.lock(); self && *self)
                (*self)->finishItems(generation, items);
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
    m_reading = false;
    if (!items) {
        logReadFailure(items.error());
        return;
    }
    for (const Platform::SystemPasteboardItem& systemItem : *items) {
        PasteboardItem item;
        for (const QString& type : systemItem.types()) {
            if (auto data = systemItem.data(type))
                item.setData(*data, type);
        }
        if (!item.types().isEmpty())
            m_cachedItems.push_back(std::move(item));
    }
    if (m_delegate)
        m_delegate->didReadItems(*this);
}

Platform::Result<std::int64_t> Pasteboard::writeItems(const std::vector<std::vector<PasteboardItem>>& items)
{
    auto changeCount = PasteboardWriter::write(items, *m_systemPasteboard);
    if (changeCount)
        m_lastChangeToken = *changeCount;
    return changeCount;
}

} // namespace TolvanCore
