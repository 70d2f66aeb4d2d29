#pragma once

#include <TolvanCore/DIRegistrations.h>
#include <TolvanCore/Pasteboard.h>
#include <TolvanCore/PasteboardWriter.h>
#include <TolvanCore/RestoreOptions.h>

#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Result.h>
#include <Platform/RunningApplication.h>

#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace Platform {
class ManagedObjectContext;
class UserDefaults;
class Workspace;
} // namespace Platform

namespace TolvanCore {

class ItemBuilder;
class ItemRepository;
class PasteboardHistory;
class Snippet;

// The one way clipboard content enters the history and stored items go back
// to the clipboard. It owns the clipboard watcher and answers its questions:
// whether a new copy may be taken (the ignore rules), and what becomes of
// one that was read (a stored item at the top of the history, saved and
// announced). It writes stored items back, recording the change count of its
// own write so that the watcher never takes it as a copy.
//
// Notifications go to the default notification center with the manager as
// sender and no user information, synchronously on the main thread.
//
// Main thread only; resolved once through `pasteboardHistoryManager`.
class PasteboardHistoryManager final : public PasteboardDelegate {
public:
    static constexpr const char* kDidCreateItemNotification = "pasteboardHistoryManagerDidCreateItem";
    static constexpr const char* kDidRestoreItemNotification = "pasteboardHistoryManagerDidRestoreItem";
    static constexpr const char* kDidChangeStatusNotification = "pasteboardHistoryManagerDidChangeStatus";
    static constexpr const char* kDidSyncNotification = "pasteboardHistoryManagerDidSync";

    static constexpr const char* kChangeTokenKey = "pasteboard-change-token";
    static constexpr const char* kSyncCountKey = "pasteboardSyncCount";
    static constexpr const char* kExcludedApplicationsKey = "kTLVPreferencesBlackAppsBundles";
    static constexpr const char* kIgnoredTypesKey = "kTLVPreferencesIgnoredPasteboardTypes";

    // The error code of a write-back that did not reach the clipboard because
    // the items' content reads as empty (the clipboard is left as it was).
    static constexpr PasteboardWriterErrorCode kEmptyContentErrorCode = PasteboardWriter::kEmptyContentErrorCode;

    // Watches `systemPasteboard`, asking `workspace` for the application in
    // front; keeps its counters in `defaults`. Not started.
    PasteboardHistoryManager(std::shared_ptr<Platform::UserDefaults> defaults,
        std::shared_ptr<Platform::Pasteboard> systemPasteboard, std::shared_ptr<const Platform::Workspace> workspace,
        Platform::Scheduler& scheduler = Platform::Scheduler::main());
    ~PasteboardHistoryManager() override;
    PasteboardHistoryManager(const PasteboardHistoryManager&) = delete;
    PasteboardHistoryManager& operator=(const PasteboardHistoryManager&) = delete;

    // Starts or stops watching; each posts kDidChangeStatusNotification, also
    // when the status stays as it was.
    void start();
    void stop();
    bool isRunning() const;
    // How many copies were taken (skipped ones not counted), over all runs.
    std::int64_t pasteboardSyncCount() const;

    // Writes the items, composed for the options, to the clipboard in one
    // change, moves them to the top of the history in the given order, saves
    // and posts kDidRestoreItemNotification. An error, with the clipboard,
    // the store and the undo stack left alone and nothing posted, when the
    // composed content reads as empty (kEmptyContentErrorCode).
    [[nodiscard]] Platform::Status restoreItems(const std::vector<Snippet*>& items, RestoreOptions options);

    // The watcher this manager owns.
    Pasteboard& pasteboard() { return *m_pasteboard; }

    // Content whose owner is not known (for callers that judge types alone).
    bool shouldSkipChange(const QStringList& types) { return shouldSkipChange(types, std::nullopt); }

    // PasteboardDelegate
    // Skipped: the front application or the clipboard's owner is excluded
    // (an entry matches its identifier or its window class); a type matches
    // an ignored type or an excluded entry. A copy made while no window is
    // active is judged by its owner alone, never skipped for that. A copy
    // taken gets the front application as its source, else (no window
    // active) the owner's application as the workspace describes its
    // window, else none.
    bool shouldSkipChange(const QStringList& types,
        const std::optional<Platform::ApplicationIdentity>& clipboardOwner) override;
    void didReadItems(Pasteboard& pasteboard) override;
    bool wantsPreparedCapture() const override { return true; }

private:
    QStringList stringList(const char* key) const;
    std::optional<Platform::RunningApplication> sourceApplication(const Pasteboard& pasteboard) const;
    void postNotification(const char* name);

    TolvanLogging::InjectedLogger m_logger { "PasteboardHistoryManager" };
    std::shared_ptr<Platform::UserDefaults> m_userDefaults;
    std::shared_ptr<const Platform::Workspace> m_workspace;
    std::unique_ptr<Pasteboard> m_pasteboard;
    TolvanDI::Injected<std::shared_ptr<Platform::ManagedObjectContext>> m_managedObjectContext { TolvanCore::managedObjectContext };
    TolvanDI::Injected<std::shared_ptr<ItemBuilder>> m_itemBuilder { TolvanCore::itemBuilder };
    TolvanDI::Injected<std::shared_ptr<PasteboardHistory>> m_pasteboardHistory { TolvanCore::pasteboardHistory };
    TolvanDI::Injected<std::shared_ptr<ItemRepository>> m_itemRepository { TolvanCore::itemRepository };
};

} // namespace TolvanCore
