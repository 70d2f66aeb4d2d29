#pragma once

#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanDI/Injected.h>

#include <Platform/CloudRecord.h>

#include <QString>
#include <QStringList>

#include <optional>
#include <set>
#include <string>

namespace Platform {
class ManagedObject;
} // namespace Platform

namespace TolvanCore::Sync {

class WaitingReferences;

// The synced record types in the order import, upload and download take
// them; items are those of the types ending in "Snippet".
const QStringList& syncedTypesInOrder();
bool isItemType(const QString& type);

// How a synced object becomes a record: its record name, its synced keys and
// the value of each as a field.
//
// Thread: the engine's worker, inside a perform block of the sync's context.
class RecordMapping {
public:
    explicit RecordMapping(WaitingReferences& waiting);
    RecordMapping(const RecordMapping&) = delete;
    RecordMapping& operator=(const RecordMapping&) = delete;

    static const std::set<std::string>& keysOf(Platform::ManagedObject& object);

    QString recordNameOf(Platform::ManagedObject& object);
    std::optional<Platform::CloudFieldValue> fieldOf(Platform::ManagedObject& object, const std::string& key,
        const QString& recordName);
    Platform::CloudRecord recordOf(Platform::ManagedObject& object, const QString& name,
        const std::set<std::string>& keys, std::optional<Platform::CloudRecord> base);
    void reportNameless(Platform::ManagedObject& object);

private:
    WaitingReferences& m_waiting;
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::CrashReporter>> m_crashReporter { TolvanAnalytics::crashReporter };
    // Objects without a record name already reported, by object URI.
    std::set<QString> m_reportedNameless;
};

} // namespace TolvanCore::Sync
