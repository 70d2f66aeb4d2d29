#include <Platform/MigrationManager.h>

#include "CarriedValues.h"
#include "FileModes.h"
#include "StoreCore.h"
#include "StoreLog.h"

#include <Platform/DispatchQueue.h>
#include <Platform/EntityDescription.h>
#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>
#include <Platform/ManagedObjectModel.h>
#include <Platform/ObjectStoreError.h>
#include <Platform/PersistentContainer.h>
#include <Platform/PersistentStore.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

// Source objects mapped between two returns of their rows to faults.
constexpr std::size_t kBatchSize = 256;

Error migrationError(std::string message)
{
    return objectStoreError(ObjectStoreErrorCode::Migration, std::move(message));
}

void removeStoreFiles(const std::filesystem::path& file)
{
    std::error_code error;
    for (const char* suffix : { "", "-wal", "-shm", "-journal" })
        std::filesystem::remove(file.string() + suffix, error);
}

// The store's own journal files must not outlive the file they belong to.
Status clearSideFiles(const std::filesystem::path& store)
{
    std::error_code error;
    const std::filesystem::path wal = store.string() + "-wal";
    if (std::filesystem::exists(wal, error) && std::filesystem::file_size(wal, error) > 0)
        return migrationError("the store's journal still holds changes; another process may have it open");
    std::filesystem::remove(wal, error);
    std::filesystem::remove(store.string() + "-shm", error);
    return {};
}

Status syncPath(const std::filesystem::path& path, int flags)
{
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (descriptor < 0)
        return migrationError("cannot open the new store to flush it: " + std::string(std::strerror(errno)));
    const int synced = ::fsync(descriptor);
    const int syncError = errno;
    const int closed = ::close(descriptor);
    if (synced != 0 || closed != 0)
        return migrationError("cannot flush the new store: " + std::string(std::strerror(synced != 0 ? syncError : errno)));
    return {};
}

// Turns the migrated file into one self-contained database before it may
// replace the store: its WAL folded in and gone (a full disk fails here, not
// after the rename), its pages checked, the close confirmed, the file and the
// folder flushed. Any failure keeps the old store.
Status finishMigratedFile(const std::filesystem::path& file)
{
    SqliteOptions options;
    options.access = SqliteOptions::Access::ReadWrite;
    options.journal = SqliteOptions::Journal::Unchanged;
    options.busyTimeout = std::chrono::milliseconds(0);
    auto connection = SqliteConnection::open(file.string(), options);
    if (!connection)
        return migrationError("cannot finish the new store: " + connection.error().message);
    const auto texts = [&](const char* sql, std::vector<std::string>& into) -> Status {
        auto statement = (*connection)->prepare(sql);
        TOLVAN_TRY(statement);
        return forEachRow(**statement, [&](const SqliteRow& row) { into.push_back(row.text(0).toStdString()); });
    };
    std::vector<std::string> mode;
    std::vector<std::string> check;
    Status status = texts("PRAGMA journal_mode=DELETE", mode);
    if (status)
        status = texts("PRAGMA quick_check", check);
    const Status closed = (*connection)->close();
    if (!status)
        return migrationError("cannot finish the new store: " + status.error().message);
    if (!closed)
        return migrationError("cannot close the new store: " + closed.error().message);
    if (mode != std::vector<std::string> { "delete" })
        return migrationError("the new store kept its write-ahead log");
    if (check != std::vector<std::string> { "ok" })
        return migrationError("the new store failed its check");
    struct stat info { };
    if (::lstat((file.string() + "-wal").c_str(), &info) == 0)
        return migrationError("the new store's write-ahead log remained");
    std::error_code error;
    std::filesystem::remove(file.string() + "-shm", error);
    TOLVAN_TRY(syncPath(file, O_NOFOLLOW));
    return syncPath(file.parent_path(), O_DIRECTORY);
}

} // namespace

Status MigrationPolicy::createDestinationInstances(ManagedObject& source, const EntityMapping& mapping, MigrationManager& manager)
{
    ManagedObject* destination = manager.destinationContext().insertNewObject(mapping.destinationEntity);
    const EntityDescription& target = destination->entity();
    for (const AttributeDescription* attribute : target.attributes()) {
        const AttributeDescription* original = source.entity().attribute(attribute->name);
        if (original && original->type == attribute->type)
            destination->setPrimitiveValue(attribute->name, source.value(attribute->name));
    }
    manager.associate(source, *destination, mapping);
    return {};
}

Status MigrationPolicy::endRelationshipCreation(const EntityMapping&, MigrationManager&)
{
    return {};
}

MigrationManager::MigrationManager(const MigrationStep& step, std::unique_ptr<PersistentContainer> source,
    std::unique_ptr<PersistentContainer> destination, std::unique_ptr<ManagedObjectContext> sourceContext,
    std::unique_ptr<ManagedObjectContext> destinationContext)
    : m_step(step)
    , m_sourceContainer(std::move(source))
    , m_destinationContainer(std::move(destination))
    , m_source(std::move(sourceContext))
    , m_destination(std::move(destinationContext))
{
}

MigrationManager::~MigrationManager()
{
    m_destinationsBySource.clear();
    m_pairs.clear();
    m_source.reset();
    m_destination.reset();
}

void MigrationManager::associate(ManagedObject& source, ManagedObject& destination, const EntityMapping& mapping)
{
    m_destinationsBySource[&source].emplace_back(mapping.name, &destination);
    m_pairs.emplace_back(&source, &destination);
}

std::vector<ManagedObject*> MigrationManager::destinationInstances(const std::string& mappingName,
    const std::vector<ManagedObject*>& sources) const
{
    std::vector<ManagedObject*> result;
    for (ManagedObject* source : sources) {
        auto found = m_destinationsBySource.find(source);
        if (found == m_destinationsBySource.end())
            continue;
        for (const auto& [name, destination] : found->second) {
            if (name == mappingName)
                result.push_back(destination);
        }
    }
    return result;
}

std::vector<ManagedObject*> MigrationManager::destinationInstances(const ManagedObject& source) const
{
    std::vector<ManagedObject*> result;
    if (auto found = m_destinationsBySource.find(&source); found != m_destinationsBySource.end()) {
        for (const auto& entry : found->second)
            result.push_back(entry.second);
    }
    return result;
}

Status MigrationManager::copyRelationships(ManagedObject& source, ManagedObject& destination)
{
    for (const RelationshipDescription* relationship : destination.entity().relationships()) {
        const RelationshipDescription* original = source.entity().relationship(relationship->name);
        if (!original || original->isToMany != relationship->isToMany)
            continue;
        if (!relationship->isToMany) {
            if (ManagedObject* target = source.object(relationship->name)) {
                for (ManagedObject* candidate : destinationInstances(*target)) {
                    if (candidate->entity().isKindOf(*relationship->destinationEntity)) {
                        destination.setObject(relationship->name, candidate);
                        break;
                    }
                }
            }
            continue;
        }
        for (ManagedObject* member : source.objects(relationship->name)) {
            for (ManagedObject* candidate : destinationInstances(*member)) {
                if (candidate->entity().isKindOf(*relationship->destinationEntity))
                    destination.addObject(relationship->name, *candidate);
            }
        }
    }
    return {};
}

Status MigrationManager::run()
{
    const int version = m_step.destination->version();
    const auto failed = [&](const std::string& where, const Error& error) {
        return migrationError("migration to version " + std::to_string(version) + ", " + where + ": " + error.message);
    };
    m_mappings = m_step.mappings;
    if (m_mappings.empty()) {
        for (const EntityDescription* entity : m_step.source->entities()) {
            if (!entity->isAbstract() && m_step.destination->entity(entity->name()))
                m_mappings.push_back({ entity->name(), entity->name(), entity->name(), nullptr });
        }
    }
    static MigrationPolicy defaultPolicy;
    for (const EntityMapping& mapping : m_mappings) {
        const EntityDescription* destinationEntity = m_step.destination->entity(mapping.destinationEntity);
        if (!m_step.source->entity(mapping.sourceEntity) || !destinationEntity || destinationEntity->isAbstract())
            return migrationError("mapping " + mapping.name + " names an entity the models do not have");
        // The source is read in batches and each batch turned back into
        // faults once mapped, so the old store's rows never all sit in memory.
        FetchRequest request(mapping.sourceEntity);
        request.includesSubentities = false;
        request.sortDescriptors = {};
        request.fetchBatchSize = kBatchSize;
        auto sources = m_source->fetch(request);
        if (!sources)
            return failed("reading " + mapping.sourceEntity, sources.error());
        MigrationPolicy& policy = mapping.policy ? *mapping.policy : defaultPolicy;
        for (std::size_t index = 0; index < sources->size(); ++index) {
            if (auto status = policy.createDestinationInstances(*(*sources)[index], mapping, *this); !status)
                return failed("mapping " + mapping.name, status.error());
            if ((index + 1) % kBatchSize == 0 || index + 1 == sources->size()) {
                for (std::size_t done = index + 1 - ((index % kBatchSize) + 1); done <= index; ++done)
                    m_source->refresh(*(*sources)[done], MergeChanges::Discard);
            }
        }
    }
    for (std::size_t index = 0; index < m_pairs.size(); ++index) {
        if (auto status = copyRelationships(*m_pairs[index].first, *m_pairs[index].second); !status)
            return failed("relationships", status.error());
        if ((index + 1) % kBatchSize == 0 || index + 1 == m_pairs.size()) {
            for (std::size_t done = index + 1 - ((index % kBatchSize) + 1); done <= index; ++done)
                m_source->refresh(*m_pairs[done].first, MergeChanges::Discard);
        }
    }
    for (const EntityMapping& mapping : m_mappings) {
        MigrationPolicy& policy = mapping.policy ? *mapping.policy : defaultPolicy;
        if (auto status = policy.endRelationshipCreation(mapping, *this); !status)
            return failed("mapping " + mapping.name, status.error());
    }
    if (auto status = m_destination->save(); !status)
        return failed("saving", status.error());
    return {};
}

Status MigrationManager::runStep(const std::filesystem::path& from, const std::filesystem::path& to,
    const std::filesystem::path& finalStore, const MigrationStep& step, DispatchQueue& queue, StepIdentities& identities)
{
    // Declared first: the mappings it holds outlive every context below.
    detail::CarriedValues carried;
    auto source = PersistentContainer::openFile(step.source, from, PersistentContainer::Role::MigrationSource,
        detail::externalStorageFolderFor(finalStore), nullptr, &carried);
    TOLVAN_TRY(source);
    auto destination = PersistentContainer::openFile(step.destination, to, PersistentContainer::Role::MigrationTarget,
        detail::externalStorageFolderFor(finalStore), nullptr, &carried);
    TOLVAN_TRY(destination);
    identities.source = (*source)->store().identifier();
    identities.destination = (*destination)->store().identifier();
    auto sourceContext = (*source)->makeContext(queue, nullptr, "migration source");
    TOLVAN_TRY(sourceContext);
    auto destinationContext = (*destination)->makeContext(queue, nullptr, "migration");
    TOLVAN_TRY(destinationContext);
    MigrationManager manager(step, std::move(*source), std::move(*destination), std::move(*sourceContext),
        std::move(*destinationContext));
    TOLVAN_TRY(manager.run());
    // An attribute the new model keeps as it was must keep its value too.
    const auto kept = [&](const AttributeDescription& attribute) {
        const EntityDescription* entity = step.destination->entity(attribute.entity->name());
        const AttributeDescription* successor = entity ? entity->attribute(attribute.name) : nullptr;
        return successor && successor->type == attribute.type;
    };
    if (const int lost = carried.lostCount(kept); lost > 0) {
        return migrationError("migration to version " + std::to_string(step.destination->version()) + ": "
            + std::to_string(lost) + " stored values could not be read and would be lost; the store is kept as it was");
    }
    return {};
}

Status MigrationManager::migrateStore(const std::filesystem::path& storeFile, int fromVersion, const std::vector<MigrationStep>& steps)
{
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const MigrationStep& step = steps[index];
        const int expected = fromVersion + static_cast<int>(index);
        if (!step.source || !step.destination || !step.source->isFinalized() || !step.destination->isFinalized()
            || step.source->version() != expected || step.destination->version() != expected + 1)
            return migrationError("migration steps must lead from version " + std::to_string(fromVersion) + " one version at a time");
    }
    if (steps.empty())
        return {};
    detail::storeLog().write(LogType::Info, "migrating the store from version " + std::to_string(fromVersion) + " to "
            + std::to_string(steps.back().destination->version()));
    std::vector<std::filesystem::path> temporaries;
    QString originalIdentity;
    QString finalIdentity;
    auto queue = makeSerialQueue(queueLabel("objectstore.migration"));
    Status result = queue->syncResult([&]() -> Status {
        std::filesystem::path current = storeFile;
        for (const MigrationStep& step : steps) {
            const std::filesystem::path next
                = storeFile.string() + ".migration-" + std::to_string(step.destination->version());
            removeStoreFiles(next);
            temporaries.push_back(next);
            StepIdentities identities;
            TOLVAN_TRY(runStep(current, next, storeFile, step, *queue, identities));
            if (originalIdentity.isEmpty())
                originalIdentity = identities.source;
            finalIdentity = identities.destination;
            current = next;
        }
        return {};
    });
    queue.reset();
    if (result)
        result = finishMigratedFile(temporaries.back());
    if (result) {
        if (auto status = clearSideFiles(storeFile); !status) {
            result = status;
        } else if (::rename(temporaries.back().c_str(), storeFile.c_str()) != 0) {
            result = migrationError(std::string("cannot replace the store: ") + std::strerror(errno));
        } else {
            temporaries.pop_back();
            // The content folder goes with the store into its new identity;
            // a folder marked for another store stays that store's.
            detail::ExternalStorage oldOwner(detail::externalStorageFolderFor(storeFile), originalIdentity);
            const QString marked = oldOwner.markedIdentifier();
            if (marked.isEmpty() || marked == originalIdentity) {
                detail::ExternalStorage newOwner(detail::externalStorageFolderFor(storeFile), finalIdentity);
                std::error_code error;
                if (std::filesystem::is_directory(newOwner.folder(), error)) {
                    if (auto written = newOwner.writeMarker(); !written)
                        detail::storeLog().write(LogType::Error, written.error().message);
                }
            }
            // The new store is in place; a failed flush of the folder now can
            // only lose the rename to a crash, which leaves the old store.
            if (auto synced = syncPath(storeFile.parent_path(), O_DIRECTORY); !synced)
                detail::storeLog().write(LogType::Error, synced.error().message);
        }
    }
    for (const std::filesystem::path& temporary : temporaries)
        removeStoreFiles(temporary);
    if (!result)
        detail::storeLog().write(LogType::Error, "store migration failed: " + result.error().message);
    return result;
}

} // namespace Platform
