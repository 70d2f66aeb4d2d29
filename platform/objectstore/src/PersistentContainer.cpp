#include <Platform/PersistentContainer.h>

#include "ContextState.h"
#include "FileModes.h"
#include "StoreCore.h"
#include "StoreFileCheck.h"
#include "StoreLog.h"

#include <Platform/DispatchQueue.h>
#include <Platform/Fatal.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentStore.h>
#include <Platform/StoreLock.h>

#include <QUuid>

namespace Platform {

namespace {

Error incompatible(std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::IncompatibleStore, std::move(message));
}

struct StoreVersion {
    bool isEmpty { true };
    int version { 0 };
};

Result<StoreVersion> readStoreVersion(const std::filesystem::path& file)
{
    auto database = detail::openStoreConnection(file.string(), detail::StoreConnectionKind::File);
    TOLVAN_TRY(database);
    auto empty = detail::StoreSchema::isEmpty(**database);
    TOLVAN_TRY(empty);
    auto version = detail::StoreSchema::userVersion(**database);
    TOLVAN_TRY(version);
    return StoreVersion { *empty, *version };
}

QString newStoreIdentifier()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

void requireFinalized(const std::shared_ptr<const ManagedObjectModel>& model)
{
    if (!model || !model->isFinalized())
        fatalError("PersistentContainer: the model must be finalized before a store opens with it");
}

} // namespace

PersistentContainer::PersistentContainer(std::shared_ptr<PersistentStore> store)
    : m_store(std::move(store))
{
}

PersistentContainer::~PersistentContainer()
{
    m_viewContext.reset();
}

Result<std::unique_ptr<PersistentContainer>> PersistentContainer::open(std::shared_ptr<const ManagedObjectModel> model,
    const std::filesystem::path& requestedFile, const std::vector<MigrationStep>& migrations)
{
    requireFinalized(model);
    if (!requestedFile.has_parent_path() || !requestedFile.has_filename())
        return objectStoreError(ObjectStoreErrorCode::Io, "the store needs a file path inside a folder");
    TOLVAN_TRY(detail::makePrivateFolder(requestedFile.parent_path()));
    // Links on the way to the folder (a linked home, a linked data folder)
    // are the user's business: resolve them once; only the store's own files
    // are refused when they are links.
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::canonical(requestedFile.parent_path(), error);
    if (error)
        return objectStoreError(ObjectStoreErrorCode::Io, "cannot resolve the store folder " + requestedFile.parent_path().string() + ": " + error.message());
    const std::filesystem::path storeFile = folder / requestedFile.filename();
    auto lock = StoreLock::acquire(storeFile);
    TOLVAN_TRY(lock);
    auto state = detail::inspectStoreFile(storeFile);
    TOLVAN_TRY(state);
    std::optional<std::filesystem::path> movedAside;
    if (*state == detail::StoreFileState::Damaged) {
        auto moved = detail::moveStoreSetAside(storeFile);
        TOLVAN_TRY(moved);
        detail::storeLog().write(LogType::Error,
            "the store was damaged; its files were moved into " + moved->filename().string() + " and a new store was started");
        movedAside = *moved;
    } else if (*state == detail::StoreFileState::Readable) {
        auto found = readStoreVersion(storeFile);
        TOLVAN_TRY(found);
        if (!found->isEmpty && found->version > model->version()) {
            return incompatible("the store was written by a newer model (version " + std::to_string(found->version)
                + ", this build knows " + std::to_string(model->version()) + ")");
        }
        if (!found->isEmpty && found->version < model->version()) {
            std::vector<MigrationStep> chain;
            for (int version = found->version; version < model->version(); ++version) {
                auto step = std::find_if(migrations.begin(), migrations.end(), [&](const MigrationStep& candidate) {
                    return candidate.source && candidate.destination && candidate.source->version() == version
                        && candidate.destination->version() == version + 1;
                });
                if (step == migrations.end())
                    return incompatible("no migration from model version " + std::to_string(version));
                chain.push_back(*step);
            }
            TOLVAN_TRY(MigrationManager::migrateStore(storeFile, found->version, chain));
        }
    }
    auto container = openFile(model, storeFile, Role::Application, {}, *lock);
    TOLVAN_TRY(container);
    (*container)->m_damagedStoreSet = std::move(movedAside);
    // The view context saves each copy on the main thread; its log is
    // started beside it, not by the first copy after the start.
    auto viewContext = (*container)->makeContext(DispatchQueue::main(), nullptr, "view", Log::Started);
    TOLVAN_TRY(viewContext);
    (*viewContext)->setAutomaticallyMergesChanges(true);
    (*container)->m_viewContext = std::move(*viewContext);
    return container;
}

Result<std::unique_ptr<PersistentContainer>> PersistentContainer::openFile(std::shared_ptr<const ManagedObjectModel> model,
    const std::filesystem::path& storeFile, Role role, const std::filesystem::path& externalFolder,
    std::shared_ptr<StoreLock> lock, detail::CarriedValues* carried)
{
    requireFinalized(model);
    if (role != Role::MigrationSource) {
        TOLVAN_TRY(detail::makePrivateFile(storeFile));
    }
    auto database = detail::openStoreConnection(storeFile.string(), detail::StoreConnectionKind::File);
    TOLVAN_TRY(database);
    SqliteConnection& connection = **database;
    if (role != Role::MigrationSource) {
        for (const char* suffix : { "-wal", "-shm" }) {
            TOLVAN_TRY(detail::restrictFileIfPresent(storeFile.string() + suffix));
        }
    }
    detail::StoreSchema schema(*model);
    auto empty = detail::StoreSchema::isEmpty(connection);
    TOLVAN_TRY(empty);
    const bool isNew = *empty;
    if (*empty) {
        if (role == Role::MigrationSource)
            return incompatible("the store to migrate is empty");
        std::lock_guard guard(connection.mutex());
        SqliteTransaction transaction(connection);
        TOLVAN_TRY(transaction.begin());
        TOLVAN_TRY(schema.create(connection, newStoreIdentifier()));
        TOLVAN_TRY(transaction.commit());
    } else {
        auto version = detail::StoreSchema::userVersion(connection);
        TOLVAN_TRY(version);
        if (*version != model->version())
            return incompatible("the store has model version " + std::to_string(*version) + ", expected "
                + std::to_string(model->version()));
        TOLVAN_TRY(schema.verify(connection));
        // A store to migrate is read as it is; any other gets the member
        // counts it lacks before its first fetch.
        if (role != Role::MigrationSource) {
            std::lock_guard guard(connection.mutex());
            SqliteTransaction transaction(connection);
            TOLVAN_TRY(transaction.begin());
            TOLVAN_TRY(schema.addMemberCounts(connection));
            TOLVAN_TRY(transaction.commit());
        }
    }
    auto identifier = detail::StoreSchema::storeIdentifier(connection);
    TOLVAN_TRY(identifier);
    auto core = std::make_shared<detail::StoreCore>(model, storeFile, *identifier, nullptr, externalFolder);
    core->storeLock = std::move(lock);
    core->countsMembers = role != Role::MigrationSource;
    core->codec.setCarriedValues(carried);
    // A store this open created has no rows yet: whatever lies in the content
    // folder is someone else's (an emptied or replaced store file) and stays.
    if (role == Role::Application && core->external && !isNew) {
        TOLVAN_TRY(core->external->collectGarbage(connection));
    }
    return std::unique_ptr<PersistentContainer>(new PersistentContainer(std::make_shared<PersistentStore>(core)));
}

Result<std::unique_ptr<PersistentContainer>> PersistentContainer::openInMemory(std::shared_ptr<const ManagedObjectModel> model)
{
    requireFinalized(model);
    auto database = detail::openStoreConnection({}, detail::StoreConnectionKind::Memory);
    TOLVAN_TRY(database);
    std::shared_ptr<SqliteConnection> connection(std::move(*database));
    const QString identifier = newStoreIdentifier();
    {
        std::lock_guard lock(connection->mutex());
        detail::StoreSchema schema(*model);
        TOLVAN_TRY(schema.create(*connection, identifier));
    }
    auto core = std::make_shared<detail::StoreCore>(model, std::filesystem::path(), identifier, connection);
    core->countsMembers = true;
    std::unique_ptr<PersistentContainer> container(new PersistentContainer(std::make_shared<PersistentStore>(core)));
    auto viewContext = container->makeContext(DispatchQueue::main(), nullptr, "view");
    TOLVAN_TRY(viewContext);
    (*viewContext)->setAutomaticallyMergesChanges(true);
    container->m_viewContext = std::move(*viewContext);
    return container;
}

Result<std::unique_ptr<ManagedObjectContext>> PersistentContainer::makeContext(DispatchQueue& queue,
    std::unique_ptr<DispatchQueue> owned, std::string name, Log log)
{
    auto connection = m_store->core().connect();
    TOLVAN_TRY(connection);
    if (log == Log::Started)
        (*connection)->startLogInBackground();
    auto state = std::make_unique<detail::ContextState>(m_store, std::move(*connection), queue, std::move(owned), std::move(name));
    return std::unique_ptr<ManagedObjectContext>(new ManagedObjectContext(std::move(state)));
}

ManagedObjectContext& PersistentContainer::viewContext()
{
    if (!m_viewContext)
        fatalError("PersistentContainer: a migration container has no view context");
    return *m_viewContext;
}

Result<std::unique_ptr<ManagedObjectContext>> PersistentContainer::newBackgroundContext(std::string name)
{
    std::unique_ptr<DispatchQueue> queue = makeSerialQueue(queueLabel("objectstore." + name));
    DispatchQueue& queueReference = *queue;
    return makeContext(queueReference, std::move(queue), std::move(name));
}

PersistentStore& PersistentContainer::store() const
{
    return *m_store;
}

const std::optional<std::filesystem::path>& PersistentContainer::damagedStoreSet() const
{
    return m_damagedStoreSet;
}

std::optional<ObjectID> PersistentContainer::objectIDForURI(const QString& uri) const
{
    return m_store->objectIDForURI(uri);
}

} // namespace Platform
