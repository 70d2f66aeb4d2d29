#pragma once

#include <QString>
#include <QUrl>

#include <filesystem>
#include <memory>
#include <optional>

namespace Platform {

class ManagedObjectModel;
class ObjectID;

namespace detail {
struct StoreCore;
}

// One SQLite store file (or an in-memory database) with the model it was
// opened with and its identity (a UUID kept inside the file). Shared by every
// context of a container; made by PersistentContainer.
//
// Thread: safe; what it answers never changes after opening.
class PersistentStore {
public:
    explicit PersistentStore(std::shared_ptr<detail::StoreCore> core);
    ~PersistentStore();
    PersistentStore(const PersistentStore&) = delete;
    PersistentStore& operator=(const PersistentStore&) = delete;

    const QString& identifier() const;
    const ManagedObjectModel& model() const;
    std::shared_ptr<const ManagedObjectModel> sharedModel() const;
    bool isInMemory() const;
    // The store file; empty for an in-memory store.
    const std::filesystem::path& path() const;
    // Where large external-storage bytes live; empty for an in-memory store.
    std::filesystem::path externalStorageFolder() const;

    // Reads "x-tolvan://<uuid>/<Entity>/p<key>" strictly: another store's
    // uuid, an unknown entity, a key that is not a positive decimal integer,
    // or anything more or less in the text gives no id. Whether the object
    // still exists is not checked.
    std::optional<ObjectID> objectIDForURI(const QString& uri) const;
    std::optional<ObjectID> objectIDForURI(const QUrl& uri) const;

    // For the layer's own classes.
    detail::StoreCore& core() const { return *m_core; }

private:
    std::shared_ptr<detail::StoreCore> m_core;
};

} // namespace Platform
