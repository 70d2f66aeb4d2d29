#pragma once

#include <TolvanCore/DIRegistrations.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>
#include <TolvanLogging/InjectedLogger.h>

#include <Platform/Cancellable.h>
#include <Platform/Result.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace Platform {
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentContainer;
class UndoManager;
} // namespace Platform

namespace TolvanCore {

class SearchService;

// The one local store of the process: the container over the store file, its
// view context (main queue, merging every background save with in-memory
// values winning property by property, recording changes in the shared undo
// manager) and the save after each undo and redo of that manager.
//
// Made by the `persistentStack` registration; lives until the process ends.
// Thread: made and destroyed on the main thread; `container()` may be read
// from any thread. A damaged store is moved aside by the container and a new
// one started (damagedStoreSet() then says where the old files went). A
// store that cannot be reached (a folder in its place, no access) ends the
// process with exit status 1 and a message naming the path; a store another
// process holds ends it with status 0 and a message; any other store that
// cannot be opened or upgraded is fatal ("TolvanCore setup error: ...").
// Each is logged and reported to analytics first; the store's files are left
// as they are.
class PersistentStack final {
public:
    // Opens the store at the configured `storeURL` (fatal when the
    // configuration is not set yet) with `model`.
    explicit PersistentStack(std::shared_ptr<const Platform::ManagedObjectModel> model);
    // Opens the store at `storeFile`: for tests that need a stack of their own.
    PersistentStack(std::shared_ptr<const Platform::ManagedObjectModel> model, const std::filesystem::path& storeFile);
    ~PersistentStack();
    PersistentStack(const PersistentStack&) = delete;
    PersistentStack& operator=(const PersistentStack&) = delete;

    Platform::PersistentContainer& container() const { return *m_container; }
    // The folder a damaged store's files were moved into at this start, for
    // the first window to tell the user; none when the store was sound.
    const std::optional<std::filesystem::path>& damagedStoreSet() const;

    // Writes the view context; run after every undo and redo of the shared
    // undo manager, so the store never lags behind what the user sees.
    void saveContextOnUndoRedo();

private:
    void load(std::shared_ptr<const Platform::ManagedObjectModel> model, const std::filesystem::path& storeFile);
    void configureViewContext();
    [[noreturn]] void failToLoad(const Platform::Error& error);

    // Resolved on first read: analytics only when loading fails.
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics { TolvanAnalytics::analytics };
    TolvanDI::Injected<std::shared_ptr<SearchService>> m_searchService { TolvanCore::searchService };
    TolvanDI::Injected<std::shared_ptr<Platform::UndoManager>> m_undoManager { TolvanCore::undoManager };
    TolvanLogging::InjectedLogger m_logger { "PersistentStack" };
    std::unique_ptr<Platform::PersistentContainer> m_container;
    Platform::AnyCancellable m_undoObservation;
};

// Commits the context's changes on its own queue, waiting until done; safe
// from any thread, inline on the context's queue. Succeeds when there was
// nothing to save or the save succeeded. A failed save is rolled back (the
// context is clean again, its objects back at their stored state: objects it
// inserted are detached and must not be used), logged as "Error saving
// managed object context: <error>" and answered with its error, so that the
// caller says which change was lost or passes the error on.
[[nodiscard]] Platform::Status saveIfNeeded(Platform::ManagedObjectContext& context);

} // namespace TolvanCore
