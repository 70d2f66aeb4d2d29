#pragma once

#include "ExternalStorage.h"
#include "RowCodec.h"
#include "StoreConnection.h"
#include "StoreSchema.h"

#include <Platform/ContextNotices.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/WeakGuard.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform {
class StoreLock;
}

namespace Platform::detail {

class ContextState;

// What every context of one store shares: the model and its SQL shape, the
// store's identity, the way to open connections, the lock that serializes
// save transactions (and the external-file bookkeeping that goes with them),
// and the routing of saves to contexts that merge automatically.
//
// Thread: safe.
struct StoreCore {
    // `externalFolder` defaults to the folder beside `path`.
    StoreCore(std::shared_ptr<const ManagedObjectModel> model, std::filesystem::path path, QString identifier,
        std::shared_ptr<SqliteConnection> sharedConnection, std::filesystem::path externalFolder = {});

    std::shared_ptr<const ManagedObjectModel> model;
    StoreSchema schema;
    std::filesystem::path path;
    QString identifier;
    std::uint32_t tag;
    std::unique_ptr<ExternalStorage> external; // null for an in-memory store
    RowCodec codec;
    std::shared_ptr<SqliteConnection> sharedConnection; // in-memory stores only
    std::mutex saveMutex;
    std::shared_ptr<StoreLock> storeLock; // the process's hold on a file store opened for use
    // Whether the store keeps its join tables' member counts (a store opened
    // only to be migrated may not).
    bool countsMembers = false;

    bool isInMemory() const { return path.empty(); }
    Result<std::shared_ptr<SqliteConnection>> connect();

    void registerContext(ContextState& context, WeakToken<ContextState> lifetime);
    void unregisterContext(ContextState& context);
    // Hands a committed save to every other context that merges automatically.
    void broadcast(const ContextState& origin, const SavedChanges& changes);

private:
    struct Registration {
        ContextState* context;
        WeakToken<ContextState> lifetime;
    };
    std::mutex m_contextsMutex;
    std::vector<Registration> m_contexts;
};

std::filesystem::path externalStorageFolderFor(const std::filesystem::path& storeFile);

} // namespace Platform::detail
