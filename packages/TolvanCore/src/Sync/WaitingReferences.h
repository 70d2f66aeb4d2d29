#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Platform {
class ManagedObject;
} // namespace Platform

namespace TolvanCore::Sync {

class ChangeLog;
class SyncStore;

// A downloaded item's references to a pinboard or application whose record
// has not come yet (PendingReference rows), kept until that record comes or
// goes; an upload of the item still names them.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
class WaitingReferences {
public:
    WaitingReferences(SyncStore& store, ChangeLog& changeLog);
    WaitingReferences(const WaitingReferences&) = delete;
    WaitingReferences& operator=(const WaitingReferences&) = delete;

    // The rows as read at the last save or reset are stale: read them again
    // when next asked.
    void forget() { m_waiting.reset(); }

    std::unordered_map<QString, std::vector<Platform::ManagedObject*>>& waitingByItem();
    QStringList waitingTargets(const QString& itemName, const std::string& key);
    void dropWaiting(const QString& itemName, const std::string& key = {});
    void dropWaitingFor(const QString& targetName);
    void replaceWaiting(const QString& itemName, const std::string& key, const std::vector<QString>& targets);
    void resolveWaiting();

private:
    SyncStore& m_store;
    ChangeLog& m_changeLog;
    // Waiting references by the item's record name, read once and then kept
    // up to date until the next save or reset (most steps find none, and a
    // fetch per item would cost a download of thousands of items dearly).
    std::optional<std::unordered_map<QString, std::vector<Platform::ManagedObject*>>> m_waiting;
};

} // namespace TolvanCore::Sync
