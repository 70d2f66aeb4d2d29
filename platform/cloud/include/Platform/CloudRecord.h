#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace Platform {

// A record's identity inside the account's private database: its name and the
// name of its zone.
struct CloudRecordID {
    QString name;
    QString zone;

    bool operator==(const CloudRecordID&) const = default;
    auto operator<=>(const CloudRecordID& other) const
    {
        if (auto order = zone.compare(other.zone); order != 0)
            return order <=> 0;
        return name.compare(other.name) <=> 0;
    }
};

// Milliseconds since the Unix epoch, UTC.
struct CloudTimestamp {
    std::int64_t milliseconds { 0 };
    bool operator==(const CloudTimestamp&) const = default;
};

// An asset travels as a file: on save the server reads it during the request;
// on fetch it names a private file that lives until the record's callback
// returns.
struct CloudAssetFile {
    QString path;
    bool operator==(const CloudAssetFile&) const = default;
};

struct CloudRecordReference {
    CloudRecordID recordID;
    bool operator==(const CloudRecordReference&) const = default;
};

using CloudReferenceList = std::vector<CloudRecordReference>;

// The values a field may hold. The order is part of the stored format.
using CloudFieldValue = std::variant<QString, std::int64_t, double, CloudTimestamp, QByteArray, CloudAssetFile,
    CloudRecordReference, CloudReferenceList>;

// One record of the cloud database: a type, an ID, fields and the system
// fields the server sets (change tag, dates, the device that wrote it last).
//
// A plain value, not thread-safe. Setting or removing a field marks its key
// changed; a save sends only the changed keys of a record the server knows
// (a removed key is deleted on the server, keys not sent are kept there).
class CloudRecord {
public:
    CloudRecord(QString recordType, CloudRecordID recordID);

    const QString& recordType() const { return m_recordType; }
    const CloudRecordID& recordID() const { return m_recordID; }

    // nullptr when the record has no value under the key.
    const CloudFieldValue* value(const QString& key) const;
    void set(const QString& key, CloudFieldValue value);
    void remove(const QString& key);
    QStringList allKeys() const;
    // Set or removed since the record was made or fetched, in key order.
    QStringList changedKeys() const;
    void clearChangedKeys() { m_changedKeys.clear(); }
    const std::map<QString, CloudFieldValue>& fields() const { return m_fields; }

    // System fields; empty (or 0) on a record the server has never returned.
    const QString& changeTag() const { return m_changeTag; }
    CloudTimestamp created() const { return m_created; }
    CloudTimestamp modified() const { return m_modified; }
    const QString& modifiedBy() const { return m_modifiedBy; }
    // For servers only: what they stamp on a record they return.
    void setSystemFields(QString changeTag, CloudTimestamp created, CloudTimestamp modified, QString modifiedBy);

    // Type, ID and system fields without any field value, as a strict archive.
    QByteArray encodeSystemFields() const;
    // Refuses anything that encodeSystemFields() would not have written.
    static Result<CloudRecord> fromSystemFields(const QByteArray& data);

    bool operator==(const CloudRecord&) const = default;

private:
    QString m_recordType;
    CloudRecordID m_recordID;
    std::map<QString, CloudFieldValue> m_fields;
    std::map<QString, bool> m_changedKeys;
    QString m_changeTag;
    CloudTimestamp m_created;
    CloudTimestamp m_modified;
    QString m_modifiedBy;
};

} // namespace Platform
