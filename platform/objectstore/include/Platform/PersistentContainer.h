#pragma once

#include <Platform/MigrationManager.h>
#include <Platform/ObjectID.h>
#include <Platform/Result.h>

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Platform {

class DispatchQueue;
class ManagedObjectContext;
class ManagedObjectModel;
class PersistentStore;
class StoreLock;
namespace detail {
class CarriedValues;
}

// Opens (creating or migrating as needed) one store and hands out its
// contexts: the view context on the main queue, which merges every other
// context's saves automatically, and background contexts, each with a
// serial queue and a database connection of its own.
//
// Files: the store's folder (which belongs to the store) is made 0700, the
// store file and its -wal/-shm files 0600, whatever the umask. Links on the
// way to the folder are resolved once; a store file that is itself a link is
// refused. The process holds the store exclusively ("<store file>.lock", see
// StoreLock) for as long as the container or any of its contexts lives.
// Large external-storage bytes live in "<store file>-external/" beside it.
// A damaged store file (not a database, malformed, truncated) is moved aside
// with all its files into "<store file>-damaged-<UTC time>/" and a new store
// is started; damagedStoreSet() then names that folder. A store file that
// cannot be reached (a folder in its place, no access) moves nothing and is
// an Io error naming the path. WAL mode with a busy timeout lets a
// background save commit while the view context reads. A store made by a
// migration gets a new identity: URIs of the old store no longer resolve.
//
// Thread: open anywhere; the container itself must be destroyed on the main
// thread (it owns the view context), after every results controller over it.
class PersistentContainer {
public:
    // Opens `storeFile` with `model`. A store of an older version is brought
    // up through `migrations` (one step per version) first; a newer store, a
    // missing step or a store whose tables do not fit the model is an error.
    static Result<std::unique_ptr<PersistentContainer>> open(std::shared_ptr<const ManagedObjectModel> model,
        const std::filesystem::path& storeFile, const std::vector<MigrationStep>& migrations = {});
    // A store that lives in memory for the container's lifetime (tests).
    static Result<std::unique_ptr<PersistentContainer>> openInMemory(std::shared_ptr<const ManagedObjectModel> model);

    ~PersistentContainer();
    PersistentContainer(const PersistentContainer&) = delete;
    PersistentContainer& operator=(const PersistentContainer&) = delete;

    ManagedObjectContext& viewContext();
    Result<std::unique_ptr<ManagedObjectContext>> newBackgroundContext(std::string name = "background");
    PersistentStore& store() const;
    std::optional<ObjectID> objectIDForURI(const QString& uri) const;
    // The folder the damaged store's files were moved into by this open.
    const std::optional<std::filesystem::path>& damagedStoreSet() const;

private:
    friend class MigrationManager;
    enum class Role { Application, MigrationSource, MigrationTarget };

    explicit PersistentContainer(std::shared_ptr<PersistentStore> store);
    static Result<std::unique_ptr<PersistentContainer>> openFile(std::shared_ptr<const ManagedObjectModel> model,
        const std::filesystem::path& storeFile, Role role, const std::filesystem::path& externalFolder = {},
        std::shared_ptr<StoreLock> lock = nullptr, detail::CarriedValues* carried = nullptr);
    enum class Log { AsItIs, Started };
    Result<std::unique_ptr<ManagedObjectContext>> makeContext(DispatchQueue& queue, std::unique_ptr<DispatchQueue> owned,
        std::string name, Log log = Log::AsItIs);

    std::shared_ptr<PersistentStore> m_store;
    std::unique_ptr<ManagedObjectContext> m_viewContext;
    std::optional<std::filesystem::path> m_damagedStoreSet;
};

} // namespace Platform
