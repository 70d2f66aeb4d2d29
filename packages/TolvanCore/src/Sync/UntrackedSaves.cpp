/*
 * Reads the store's history from a kept token onward and hands the view context's saves in it to
 * the engine. A step reads, then tracks, then writes the new token, and an error in either of the
 * first two returns before the token moves. Reading and writing run in two separate perform blocks
 * of the private context, with the engine called between them. When there is no token, or its
 * history has expired, the engine's import takes the place of the single saves.
 */
#include "UntrackedSaves.h"

#include <TolvanCore/Sync/SyncEngine.h>

#include <Platform/CloudError.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>

#include <algorithm>

namespace TolvanCore::Sync {

UntrackedSaves::UntrackedSaves(Platform::PersistentContainer& container, std::string viewContextName)
    : m_viewContextName(std::move(viewContextName))
{
    // If the container gives no context, m_context stays null: trackInto then answers an error and
    // stopFollowing does nothing.
    if (auto made = container.newBackgroundContext("sync-saves"))
        m_context = std::move(*made);
}

UntrackedSaves::~UntrackedSaves() = default;

Platform::SavedChanges UntrackedSaves::savedChangesOf(const Platform::HistoryTransaction& transaction)
{
    Platform::SavedChanges changes;
    for (const Platform::HistoryChange& change : transaction.changes) {
        switch (change.kind) {
        case Platform::HistoryChangeKind::Insert:
            changes.inserted.push_back(change.object);
            break;
        case Platform::HistoryChangeKind::Delete:
            changes.deleted.push_back(change.object);
            break;
        case Platform::HistoryChangeKind::Update: {
            // One object may be listed twice (its own change and a relation
            // the store let go of for a deleted object).
            auto [entry, isNew] = changes.changedKeys.try_emplace(change.object);
            if (isNew)
                changes.updated.push_back(change.object);
            // Keys join without duplicates in first-seen order: updates with a, b and then b, c
            // leave a, b, c.
            for (const std::string& key : change.changedKeys)
                if (std::find(entry->second.begin(), entry->second.end(), key) == entry->second.end())
                    entry->second.push_back(key);
            break;
        }
        }
    }
    return changes;
}

Platform::Status UntrackedSaves::trackInto(SyncEngine& engine)
{
    if (!m_context)
        return Platform::Error { Platform::CloudErrorCode::InternalError, "no store context for the saves" };
    return track(engine);
}

Platform::Status UntrackedSaves::track(SyncEngine& engine)
{
    Platform::ManagedObjectContext& context = *m_context;
    std::optional<Platform::HistoryToken> place;
    Platform::HistoryToken current;
    std::vector<Platform::HistoryTransaction> transactions;
    bool isComplete = false;
    Platform::Status read;
    context.performAndWait([&] {
        // The inner lambda gives the early returns a scope of their own: they end the reading, not
        // track, and their status lands in read.
        read = [&]() -> Platform::Status {
            if (!m_isFollowing) {
                TOLVAN_TRY(context.registerHistoryReader(kReaderName));
                // Set only once registering succeeded, so a failed attempt is repeated at the next
                // step.
                m_isFollowing = true;
            }
            auto stored = context.historyReaderToken(kReaderName);
            TOLVAN_TRY(stored);
            place = *stored;
            // Taken before the store is read: what is saved after it is
            // read the next time.
            auto last = context.currentHistoryToken();
            TOLVAN_TRY(last);
            current = *last;
            // No error, but isComplete stays false, which selects the import below. An expired
            // history takes the same way.
            if (!place)
                return {};
            auto found = context.history(*place);
            if (!found && Platform::hasCode(found.error(), Platform::ObjectStoreErrorCode::HistoryExpired))
                return {};
            TOLVAN_TRY(found);
            transactions = std::move(*found);
            isComplete = true;
            return {};
        }();
    });
    TOLVAN_TRY(read);
    Platform::HistoryToken through = current;
    if (!isComplete) {
        // While setup is due, the import ahead of the next run logs them.
        if (!engine.isSetupNeeded())
            TOLVAN_TRY(engine.importAll());
    } else {
        if (transactions.empty())
            return {};
        std::vector<Platform::SavedChanges> saves;
        for (const Platform::HistoryTransaction& transaction : transactions) {
            if (transaction.contextName != m_viewContextName)
                continue;
            Platform::SavedChanges changes = savedChangesOf(transaction);
            if (!changes.isEmpty())
                saves.push_back(std::move(changes));
        }
        if (!saves.empty())
            TOLVAN_TRY(engine.track(saves));
        // The last transaction read, even if its save was skipped above, so saves of other
        // contexts are not read again. It may lie past current, as the history was read after that
        // token was taken.
        through = transactions.back().token;
    }
    Platform::Status written;
    context.performAndWait([&] { written = context.setHistoryReaderToken(kReaderName, through); });
    return written;
}

Platform::Status UntrackedSaves::stopFollowing()
{
    if (!m_context)
        return {};
    Platform::Status status;
    m_context->performAndWait([&] { status = m_context->unregisterHistoryReader(kReaderName); });
    // Cleared whatever the status, so the next track registers the reader again.
    m_isFollowing = false;
    return status;
}

} // namespace TolvanCore::Sync
