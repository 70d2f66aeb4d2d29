#pragma once

#include <Platform/ServerChangeToken.h>
#include <Platform/Result.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Platform {
class ManagedObject;
} // namespace Platform

namespace TolvanCore::Sync {

class SyncStore;

// The sync's bookkeeping in the store: the link of each synced object to its
// record (ObjectMetadata, with the server's fields of the record), its
// pending change (ObjectChange) and the zone's change token (ChangeToken).
// While a batch of downloaded records is applied it also holds the objects
// that batch made, which have no object URI until the save gives them one.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
// Errors: a failed read reads as no row (logged by the store).
class ChangeLog {
public:
    enum ChangeType : qint64 { Insert = 0, Update = 1, Delete = 2 };

    explicit ChangeLog(SyncStore& store);
    ChangeLog(const ChangeLog&) = delete;
    ChangeLog& operator=(const ChangeLog&) = delete;

    // The keys of an update, as its row keeps them.
    static QStringList splitKeys(const std::optional<QString>& text);

    Platform::ManagedObject* metadataForURI(const QString& uri);
    Platform::ManagedObject* metadataForName(const QString& name);
    Platform::ManagedObject* objectForMetadata(Platform::ManagedObject& metadata);
    Platform::ManagedObject* makeMetadata(Platform::ManagedObject& object, const QString& name);
    void noteChange(Platform::ManagedObject& metadata, ChangeType type, const std::set<std::string>& keys);
    Platform::ManagedObject* findTarget(const std::string& key, const QString& name);

    // An object the current batch applied a record to, under its link.
    void holdBatchObject(const QString& name, Platform::ManagedObject* object, Platform::ManagedObject* metadata);
    // The batch was saved (links get the URIs of its new objects) or rolled
    // back; either way it is over.
    void settleBatch(const Platform::Status& saved);

    Platform::ManagedObject* tokenRow();
    std::optional<Platform::ServerChangeToken> storedToken();
    void storeToken(const std::optional<Platform::ServerChangeToken>& token);

    Platform::Status clearBookkeeping();
    Platform::Status forgetZone();

private:
    SyncStore& m_store;
    // Objects of the current batch by record name, and the links of those
    // made in it, whose object URI is known once the save gave them their
    // permanent ids.
    std::unordered_map<QString, Platform::ManagedObject*> m_batchObjects;
    std::vector<std::pair<Platform::ManagedObject*, Platform::ManagedObject*>> m_unlinked;
};

} // namespace TolvanCore::Sync
