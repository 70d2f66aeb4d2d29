// References of downloaded items that wait for their target's record.
// Runs on the sync's worker, inside perform blocks of the sync's context.

#include "Sync/WaitingReferences.h"

#include "Sync/ChangeLog.h"
#include "Sync/SyncStore.h"

#include <Platform/ManagedObject.h>
#include <Platform/ManagedObjectContext.h>

#include <map>
#include <set>
#include <utility>

namespace TolvanCore::Sync {

using Platform::ManagedObject;

WaitingReferences::WaitingReferences(SyncStore& store, ChangeLog& changeLog)
    : m_store(store)
    , m_changeLog(changeLog)
{
}

std::unordered_map<QString, std::vector<ManagedObject*>>& WaitingReferences::waitingByItem()
{
    if (!m_waiting) {
        m_waiting.emplace();
        for (ManagedObject* row : m_store.fetchAll("PendingReference"))
            (*m_waiting)[row->stringValue("itemRecordName").value_or(QString())].push_back(row);
    }
    return *m_waiting;
}

QStringList WaitingReferences::waitingTargets(const QString& itemName, const std::string& key)
{
    QStringList names;
    auto found = waitingByItem().find(itemName);
    if (found == waitingByItem().end())
        return names;
    for (ManagedObject* row : found->second)
        if (row->stringValue("key").value_or(QString()).toStdString() == key)
            names << row->stringValue("targetRecordName").value_or(QString());
    return names;
}

// Drops the item's waiting references of one key, or of every key when
// none is given.
void WaitingReferences::dropWaiting(const QString& itemName, const std::string& key)
{
    auto found = waitingByItem().find(itemName);
    if (found == waitingByItem().end())
        return;
    auto& rows = found->second;
    for (auto row = rows.begin(); row != rows.end();) {
        if (!key.empty() && (*row)->stringValue("key").value_or(QString()).toStdString() != key) {
            ++row;
            continue;
        }
        m_store.context().deleteObject(**row);
        row = rows.erase(row);
    }
    if (rows.empty())
        waitingByItem().erase(found);
}

// Drops every reference waiting for one record, whichever its item.
void WaitingReferences::dropWaitingFor(const QString& targetName)
{
    for (auto& [item, rows] : waitingByItem())
        std::erase_if(rows, [&](ManagedObject* row) {
            if (row->stringValue("targetRecordName").value_or(QString()) != targetName)
                return false;
            m_store.context().deleteObject(*row);
            return true;
        });
    std::erase_if(waitingByItem(), [](const auto& entry) { return entry.second.empty(); });
}

// The item's references of one key that the store cannot resolve yet
// replace those it waited for before, as the field replaces the item's.
void WaitingReferences::replaceWaiting(const QString& itemName, const std::string& key,
    const std::vector<QString>& targets)
{
    dropWaiting(itemName, key);
    std::set<QString> written;
    for (const QString& target : targets) {
        if (!written.insert(target).second)
            continue;
        ManagedObject* row = m_store.context().insertNewObject("PendingReference");
        row->setValue("itemRecordName", itemName);
        row->setValue("key", QString::fromStdString(key));
        row->setValue("targetRecordName", target);
        waitingByItem()[itemName].push_back(row);
    }
}

// After a batch: each waiting reference whose target the store now
// holds is applied to its item and forgotten. One whose item is gone
// is forgotten too (the item's deletion drops them as it is tracked,
// but a deletion saved since may not be tracked yet).
void WaitingReferences::resolveWaiting()
{
    std::map<std::pair<std::string, QString>, std::vector<std::pair<QString, ManagedObject*>>> byTarget;
    for (auto& [item, rows] : waitingByItem())
        for (ManagedObject* row : rows)
            byTarget[{ row->stringValue("key").value_or(QString()).toStdString(),
                row->stringValue("targetRecordName").value_or(QString()) }]
                .push_back({ item, row });
    std::size_t resolved = 0;
    for (const auto& [target, rows] : byTarget) {
        const auto& [key, targetName] = target;
        ManagedObject* object = m_changeLog.findTarget(key, targetName);
        if (!object)
            continue;
        for (const auto& [itemName, row] : rows) {
            ManagedObject* metadata = m_changeLog.metadataForName(itemName);
            if (ManagedObject* item = metadata ? m_changeLog.objectForMetadata(*metadata) : nullptr) {
                if (key == "lists" && !item->containsObject("lists", *object))
                    item->addObject("lists", *object);
                else if (key == "sourceApplication" && item->object(key) != object)
                    item->setObject(key, object);
            }
            auto& held = waitingByItem()[itemName];
            std::erase(held, row);
            if (held.empty())
                waitingByItem().erase(itemName);
            m_store.context().deleteObject(*row);
            ++resolved;
        }
    }
    if (resolved)
        m_store.logger()->info("Resolved " + std::to_string(resolved) + " waiting references");
}

} // namespace TolvanCore::Sync
