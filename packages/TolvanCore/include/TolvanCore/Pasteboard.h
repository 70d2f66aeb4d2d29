#pragma once

#include <TolvanCore/PasteboardItem.h>
#include <TolvanCore/PreparedCapture.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/DispatchQueue.h>
#include <Platform/Pasteboard.h>
#include <Platform/Result.h>
#include <Platform/Scheduler.h>
#include <Platform/WeakGuard.h>

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class Workspace;
} // namespace Platform

namespace TolvanCore {

class Pasteboard;

// What the watcher asks before it copies new content, and tells after.
// Implementers outlive the watcher or clear themselves as its delegate.
class PasteboardDelegate {
public:
    virtual ~PasteboardDelegate() = default;
    // The types of every item of the new content, item after item, repeats
    // kept, and the application owning the clipboard when its window names
    // one; true when the content must not be taken. Asked before anything
    // but the types and a password manager's hint is read; content that
    // offers URI lists is asked about once more with the link types that
    // reading them gave.
    virtual bool shouldSkipChange(const QStringList& types,
        const std::optional<Platform::ApplicationIdentity>& clipboardOwner) = 0;
    // The content was copied into `pasteboard.cachedItems()` (possibly
    // empty) and its change count into `lastChangeToken()`.
    virtual void didReadItems(Pasteboard& pasteboard) = 0;
    // True to have each copy prepared for the item builder on the watcher's
    // worker queue before didReadItems, which then finds it in
    // `pasteboard.takePreparedCapture()`.
    virtual bool wantsPreparedCapture() const { return false; }
};

// Watches the general clipboard and copies each new copy into a list of
// PasteboardItem values; writes such lists back.
//
// A poll every 0.25 s compares the change count; a change schedules a read
// 0.3 s later, so a burst of changes is read once. A read first lists the
// content's types and asks the delegate whether to take it; only then are
// its URI lists read (and the delegate asked again with their link types)
// and the wanted bytes copied, by the remote, spreadsheet and
// unsupported-type rules. A read whose content changes while it runs (another copy, or our
// own write) is dropped without telling the delegate; the next poll has seen
// the newer change and reads that.
//
// A delegate that wants prepared copies has each copy prepared
// (PreparedCapture::prepare: images decoded, rich text converted, files
// measured) on the watcher's own serial queue, never on the main thread,
// except small plain text (PreparedCapture::isQuickToPrepare), prepared in
// place; the read counts as pending until the prepared copy is handed over.
// Once the delegate returns, the watcher lets go of that copy's bytes; after
// a large copy it hands freed memory back to the system then and again once
// the work that follows a save (indexing, lists updating) has had time to end.
//
// Main thread only, except the preparing.
class Pasteboard final {
public:
    static constexpr Platform::Duration kPollInterval { 0.25 };
    static constexpr Platform::Duration kPollTolerance { 0.025 };
    static constexpr Platform::Duration kReadDelay { 0.3 };
    static constexpr Platform::Duration kLateTrimDelay { 5 };

    // `savedChangeToken` 0 takes the clipboard's current change count. The
    // timers run on `scheduler`.
    Pasteboard(std::int64_t savedChangeToken, std::shared_ptr<Platform::Pasteboard> systemPasteboard,
        std::shared_ptr<const Platform::Workspace> workspace, Platform::Scheduler& scheduler = Platform::Scheduler::main());
    ~Pasteboard();
    Pasteboard(const Pasteboard&) = delete;
    Pasteboard& operator=(const Pasteboard&) = delete;

    void setDelegate(PasteboardDelegate* delegate) { m_delegate = delegate; }
    PasteboardDelegate* delegate() const { return m_delegate; }

    const std::vector<PasteboardItem>& cachedItems() const { return m_cachedItems; }
    // The copy prepared for the delegate, once; null when there is none.
    std::unique_ptr<PreparedCapture> takePreparedCapture() { return std::move(m_preparedCapture); }
    std::int64_t lastChangeToken() const { return m_lastChangeToken; }
    // The window that named the application owning the clipboard when the
    // content in cachedItems was listed (see Platform::PasteboardListing);
    // 0 when none did.
    std::uint32_t ownerWindow() const { return m_ownerWindow; }
    bool isPolling() const { return m_pollTimer != nullptr; }
    // A read is scheduled or running.
    bool isReadPending() const;
    // A read, or the preparing of what it read, is running.
    bool isReading() const { return m_reading; }

    // Records the current change count, so changes made while stopped are
    // never read, then polls. Does nothing while polling.
    void startPolling();
    // Stops polling and drops a pending or running read.
    void stopPolling();

    // One poll and one read, for the timers (and tests that drive them).
    void handlePollTimer();
    void handleSyncTimer();
    // Starts a read of the current content now; it completes on a later
    // turn of the main loop.
    void readItems();

    // Replaces the clipboard's content with the items in one change and
    // records the change count the write produced. Content that reads as
    // empty is not written (the clipboard keeps what it holds) and gives
    // the error; the caller reports it.
    [[nodiscard]] Platform::Result<std::int64_t> writeItems(const std::vector<std::vector<PasteboardItem>>& items);

private:
    void finishListing(std::uint64_t generation, const Platform::Result<Platform::PasteboardListing>& listing);
    void finishItems(std::uint64_t generation, const Platform::Result<std::vector<Platform::SystemPasteboardItem>>& items);
    void finishPreparing(std::uint64_t generation, std::unique_ptr<PreparedCapture> prepared);
    Platform::PasteboardListing wantedTypes(const Platform::PasteboardListing& listing) const;
    void logReadFailure(const Platform::Error& error);

    TolvanLogging::InjectedLogger m_logger { "Pasteboard" };
    std::shared_ptr<Platform::Pasteboard> m_systemPasteboard;
    std::shared_ptr<const Platform::Workspace> m_workspace;
    PasteboardDelegate* m_delegate { nullptr };
    std::vector<PasteboardItem> m_cachedItems;
    std::unique_ptr<PreparedCapture> m_preparedCapture;
    // Made on the first copy to prepare; its destruction waits for the
    // preparing under way, which measuring files bounds in time.
    std::unique_ptr<Platform::DispatchQueue> m_preparationQueue;
    std::int64_t m_lastChangeToken { 0 };
    std::uint32_t m_ownerWindow { 0 };
    Platform::Scheduler& m_scheduler;
    std::unique_ptr<Platform::TimerHandle> m_pollTimer;
    std::unique_ptr<Platform::TimerHandle> m_syncTimer;
    std::unique_ptr<Platform::TimerHandle> m_lateTrimTimer;
    bool m_reading { false };
    // Raised by every new read and by stopping, so a reading's late answer
    // can tell it was overtaken.
    std::uint64_t m_readGeneration { 0 };
    // Readings answer on the main queue and may outlive the watcher.
    Platform::WeakGuard<Pasteboard> m_guard { this };
};

} // namespace TolvanCore
