#include "InMemoryPasteboard.h"

#include <Platform/DispatchQueue.h>
#include <Platform/PasteboardError.h>
#include <Platform/PasteboardMimeMapping.h>
#include <Platform/MainThreadCheck.h>

#include <algorithm>

namespace Platform {

namespace {

Error contentChanged()
{
    return pasteboardError(PasteboardErrorCode::ContentChanged, "The clipboard changed while it was read");
}

std::vector<SystemPasteboardItem> mergedAsOnX11(const std::vector<SystemPasteboardItem>& items)
{
    // Every type the clipboard offers, each picture in all its formats:
    // which of them a reading takes is readItems' business.
    std::vector<SystemPasteboardItem> held;
    for (const auto& sources : planFormatsRead(mimeFormatsForItems(items)).items) {
        SystemPasteboardItem item;
        for (const PasteboardTypeSource& source : sources)
            item.setData(source.type, source.data);
        held.push_back(std::move(item));
    }
    return held;
}

// A step after the listing, run later on the main queue as the real reader
// answers: an injected failure answers first, then a listing that is no
// longer the current reading, or a clipboard changed since, fails with
// ContentChanged; only then does `step` read the state. Nothing runs once
// the pasteboard is gone.
template <typename State, typename Handler, typename Step>
void laterStep(const std::shared_ptr<State>& owner, std::uint64_t readingId, std::optional<Error> failure, Handler handler,
    Step step)
{
    std::weak_ptr<State> weakState = owner;
    DispatchQueue::main().async([weakState, readingId, failure = std::move(failure), handler = std::move(handler),
                                    step = std::move(step)]() mutable {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (failure) {
            handler(std::move(*failure));
            return;
        }
        if (readingId != state->readingId || state->readingChangeCount != state->changeCount) {
            handler(contentChanged());
            return;
        }
        step(*state, handler);
    });
}

} // namespace

struct InMemoryPasteboard::State {
    std::int64_t changeCount { 0 };
    std::vector<SystemPasteboardItem> items;
    std::vector<SystemPasteboardItem> lastWritten;
    int writeCount { 0 };
    int clearCount { 0 };
    std::optional<Error> failure;
    QStringList fetchedTypes;
    bool recordsFetchedTypes { true };
    std::uint64_t lastReadingId { 0 };
    // The reading whose listing was delivered last, and the content it saw.
    std::uint64_t readingId { 0 };
    std::int64_t readingChangeCount { 0 };
    std::vector<SystemPasteboardItem> readingItems;
    std::optional<ApplicationIdentity> ownerApplication;
    std::uint32_t ownerWindow { 0 };
    bool listsLinksLater { false };
    int linkReadCount { 0 };
};

InMemoryPasteboard::InMemoryPasteboard(std::int64_t initialChangeCount)
    : m_state(std::make_shared<State>())
{
    m_state->changeCount = initialChangeCount;
}

InMemoryPasteboard::~InMemoryPasteboard() = default;

void InMemoryPasteboard::setItems(std::vector<SystemPasteboardItem> items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->items = std::move(items);
    ++m_state->changeCount;
}

const std::vector<SystemPasteboardItem>& InMemoryPasteboard::items() const { return m_state->items; }

void InMemoryPasteboard::setListsLinksLater(bool later) { m_state->listsLinksLater = later; }

int InMemoryPasteboard::linkReadCount() const { return m_state->linkReadCount; }

void InMemoryPasteboard::setOwnerApplication(std::optional<ApplicationIdentity> application, std::uint32_t window)
{
    m_state->ownerWindow = application ? window : 0;
    m_state->ownerApplication = std::move(application);
}

const std::vector<SystemPasteboardItem>& InMemoryPasteboard::lastWrittenItems() const { return m_state->lastWritten; }

int InMemoryPasteboard::writeCount() const { return m_state->writeCount; }

int InMemoryPasteboard::clearCount() const { return m_state->clearCount; }

void InMemoryPasteboard::failNextRead(Error error) { m_state->failure = std::move(error); }

const QStringList& InMemoryPasteboard::fetchedTypes() const { return m_state->fetchedTypes; }

void InMemoryPasteboard::setRecordsFetchedTypes(bool records) { m_state->recordsFetchedTypes = records; }

std::optional<Error> InMemoryPasteboard::takeFailure()
{
    std::optional<Error> failure = std::move(m_state->failure);
    m_state->failure.reset();
    return failure;
}

std::int64_t InMemoryPasteboard::changeCount() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_state->changeCount;
}

void InMemoryPasteboard::readListing(ListingHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const std::uint64_t id = ++m_state->lastReadingId;
    const std::int64_t startCount = m_state->changeCount;
    std::vector<SystemPasteboardItem> snapshot = m_state->items;
    std::optional<ApplicationIdentity> owner = m_state->ownerApplication;
    const std::uint32_t ownerWindow = m_state->ownerWindow;
    std::optional<Error> failure = takeFailure();
    std::weak_ptr<State> weakState = m_state;
    DispatchQueue::main().async([weakState, id, startCount, snapshot = std::move(snapshot), owner = std::move(owner), ownerWindow,
                                    failure = std::move(failure), handler = std::move(handler)]() mutable {
        const std::shared_ptr<State> state = weakState.lock();
        if (!state)
            return;
        if (failure) {
            handler(std::move(*failure));
            return;
        }
        if (state->changeCount != startCount) {
            handler(contentChanged());
            return;
        }
        PasteboardListing listing { startCount, {}, id, false, std::move(owner), ownerWindow };
        for (const SystemPasteboardItem& item : snapshot)
            listing.itemTypes.push_back(item.types());
        if (state->listsLinksLater) {
            static const QStringList kLinkTypes { QStringLiteral("public.file-url"), QStringLiteral("public.url"),
                QStringLiteral("public.url-name") };
            for (QStringList& types : listing.itemTypes) {
                const qsizetype before = types.size();
                types.removeIf([](const QString& type) { return kLinkTypes.contains(type); });
                listing.hasUnreadLinks = listing.hasUnreadLinks || types.size() != before;
            }
        }
        state->readingId = id;
        state->readingChangeCount = startCount;
        state->readingItems = std::move(snapshot);
        handler(std::move(listing));
    });
}

void InMemoryPasteboard::readLinks(const PasteboardListing& listing, ListingHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    laterStep(m_state, listing.readingId, takeFailure(), std::move(handler),
        [listed = listing](auto& state, ListingHandler& deliver) mutable {
            if (listed.hasUnreadLinks) {
                ++state.linkReadCount;
                listed.hasUnreadLinks = false;
                listed.itemTypes.clear();
                for (const SystemPasteboardItem& item : state.readingItems)
                    listed.itemTypes.push_back(item.types());
            }
            deliver(std::move(listed));
        });
}

void InMemoryPasteboard::readItems(const PasteboardListing& wanted, ItemsHandler handler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    laterStep(m_state, wanted.readingId, takeFailure(), std::move(handler),
        [wanted](auto& state, ItemsHandler& deliver) {
            // Each type is its own target here; the rules of which are read
            // (one rendering of a picture) are the X11 reader's.
            std::vector<SystemPasteboardItem> items;
            for (std::size_t index = 0; index < wanted.itemTypes.size(); ++index) {
                if (index >= state.readingItems.size()) {
                    items.emplace_back();
                    continue;
                }
                const SystemPasteboardItem& held = state.readingItems[index];
                PasteboardReadPlan plan;
                plan.items.emplace_back();
                for (const QString& type : held.types())
                    plan.items.front().push_back({ type, std::nullopt, { type }, false });
                Result<std::vector<SystemPasteboardItem>> read = resolvePasteboardRead(plan, { wanted.itemTypes[index] },
                    [&](const QString& type) -> Result<std::optional<QByteArray>> {
                        if (state.recordsFetchedTypes)
                            state.fetchedTypes.append(type);
                        return held.data(type);
                    });
                items.push_back(std::move(read->front()));
            }
            deliver(std::move(items));
        });
}

std::int64_t InMemoryPasteboard::clearContents()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->items.clear();
    m_state->ownerApplication.reset();
    m_state->ownerWindow = 0;
    ++m_state->clearCount;
    return ++m_state->changeCount;
}

std::int64_t InMemoryPasteboard::writeItems(const std::vector<SystemPasteboardItem>& items)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_state->items = mergedAsOnX11(items);
    m_state->ownerApplication.reset();
    m_state->ownerWindow = 0;
    m_state->lastWritten = items;
    ++m_state->writeCount;
    return ++m_state->changeCount;
}

} // namespace Platform
