#include "StoreCore.h"

#include "ContextState.h"
#include "FileModes.h"

#include <Platform/DispatchQueue.h>
#include <Platform/ManagedObjectContext.h>

namespace Platform::detail {

std::filesystem::path externalStorageFolderFor(const std::filesystem::path& storeFile)
{
    return storeFile.parent_path() / (storeFile.filename().string() + "-external");
}

StoreCore::StoreCore(std::shared_ptr<const ManagedObjectModel> storeModel, std::filesystem::path storePath,
    QString storeIdentifier, std::shared_ptr<SqliteConnection> shared, std::filesystem::path externalFolder)
    : model(std::move(storeModel))
    , schema(*model)
    , path(std::move(storePath))
    , identifier(std::move(storeIdentifier))
    , tag(internStoreIdentifier(identifier))
    , external(path.empty() ? nullptr
                            : std::make_unique<ExternalStorage>(
                  externalFolder.empty() ? externalStorageFolderFor(path) : externalFolder, identifier))
    , codec(external.get())
    , sharedConnection(std::move(shared))
{
}

Result<std::shared_ptr<SqliteConnection>> StoreCore::connect()
{
    if (sharedConnection)
        return sharedConnection;
    auto database = openStoreConnection(path.string(), StoreConnectionKind::File);
    TOLVAN_TRY(database);
    // WAL mode makes the side files on first use; keep them private too.
    for (const char* suffix : { "-wal", "-shm" })
        (void)restrictFileIfPresent(path.string() + suffix);
    return std::shared_ptr<SqliteConnection>(std::move(*database));
}

void StoreCore::registerContext(ContextState& context, WeakToken<ContextState> lifetime)
{
    std::lock_guard lock(m_contextsMutex);
    m_contexts.push_back({ &context, std::move(lifetime) });
}

void StoreCore::unregisterContext(ContextState& context)
{
    std::lock_guard lock(m_contextsMutex);
    std::erase_if(m_contexts, [&](const Registration& registration) { return registration.context == &context; });
}

void StoreCore::broadcast(const ContextState& origin, const SavedChanges& changes)
{
    // Posting under the lock: a context unregisters (and only then stops its
    // queue) while holding it, so every queue used here is alive.
    std::lock_guard lock(m_contextsMutex);
    for (const Registration& registration : m_contexts) {
        ContextState* context = registration.context;
        if (context == &origin || !context->automaticallyMerges.load())
            continue;
        context->queue->async([token = registration.lifetime, changes] {
            if (ContextState* state = token.get())
                state->context->mergeChanges(changes);
        });
    }
}

} // namespace Platform::detail
