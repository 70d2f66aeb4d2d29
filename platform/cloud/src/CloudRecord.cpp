/*
 * Keeps a record as a map of field values beside a second map of the keys touched since it was
 * built, and packs its system fields into a keyed archive. The touched keys tell a save what an
 * update has to carry. The archive holds neither fields nor touched keys, so a record read back
 * from it starts without both. Encoding and decoding must agree on one list of keys.
 */
#include <Platform/CloudRecord.h>

#include <Platform/CloudError.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>

#include <set>

namespace Platform {

namespace {

// The archive of a record's system fields: exactly these keys.
const char* const kSystemFieldKeys[] = { "type", "name", "zone", "changeTag", "created", "modified", "modifiedBy" };

} // namespace

CloudRecord::CloudRecord(QString recordType, CloudRecordID recordID)
    : m_recordType(std::move(recordType))
    , m_recordID(std::move(recordID))
{
}

// The pointer refers into the record's own map, so it must not be used once the key is removed or
// the record is gone. Null means that the key has no value.
const CloudFieldValue* CloudRecord::value(const QString& key) const
{
    auto found = m_fields.find(key);
    return found == m_fields.end() ? nullptr : &found->second;
}

void CloudRecord::set(const QString& key, CloudFieldValue value)
{
    m_fields.insert_or_assign(key, std::move(value));
    // The key is marked even when the new value equals the old one; nothing is compared.
    m_changedKeys[key] = true;
}

// The key leaves the fields but stays among the changed keys. A changed key for which value()
// gives null is therefore a removed field.
void CloudRecord::remove(const QString& key)
{
    m_fields.erase(key);
    m_changedKeys[key] = true;
}

QStringList CloudRecord::allKeys() const
{
    QStringList keys;
    for (const auto& [key, value] : m_fields)
        keys.append(key);
    return keys;
}

QStringList CloudRecord::changedKeys() const
{
    QStringList keys;
    for (const auto& [key, changed] : m_changedKeys)
        keys.append(key);
    return keys;
}

void CloudRecord::setSystemFields(QString changeTag, CloudTimestamp created, CloudTimestamp modified, QString modifiedBy)
{
    m_changeTag = std::move(changeTag);
    m_created = created;
    m_modified = modified;
    m_modifiedBy = std::move(modifiedBy);
}

// A key written here must also stand in kSystemFieldKeys, or fromSystemFields refuses the archive.
QByteArray CloudRecord::encodeSystemFields() const
{
    KeyedArchiver archiver;
    archiver.encode("type", m_recordType);
    archiver.encode("name", m_recordID.name);
    archiver.encode("zone", m_recordID.zone);
    archiver.encode("changeTag", m_changeTag);
    archiver.encode("created", m_created.milliseconds);
    archiver.encode("modified", m_modified.milliseconds);
    archiver.encode("modifiedBy", m_modifiedBy);
    // Seven short values never break the archive's limits.
    return archiver.encodedData().valueOr({});
}

Result<CloudRecord> CloudRecord::fromSystemFields(const QByteArray& data)
{
    auto unarchiver = KeyedUnarchiver::fromData(data);
    TOLVAN_TRY(unarchiver);
    std::set<QString> expected(std::begin(kSystemFieldKeys), std::end(kSystemFieldKeys));
    // Unknown keys are refused here, while a missing one shows up below when its decode fails.
    for (const auto& [key, value] : unarchiver->values()) {
        if (!expected.contains(key))
            return cloudLayerError(CloudErrorCode::InvalidArguments, "system fields: unexpected key");
    }
    auto type = unarchiver->decodeText("type");
    auto name = unarchiver->decodeText("name");
    auto zone = unarchiver->decodeText("zone");
    auto tag = unarchiver->decodeText("changeTag");
    auto created = unarchiver->decodeInteger("created");
    auto modified = unarchiver->decodeInteger("modified");
    auto modifiedBy = unarchiver->decodeText("modifiedBy");
    // The first failure in this order is the one reported.
    for (const Error* error : { type ? nullptr : &type.error(), name ? nullptr : &name.error(),
             zone ? nullptr : &zone.error(), tag ? nullptr : &tag.error(), created ? nullptr : &created.error(),
             modified ? nullptr : &modified.error(), modifiedBy ? nullptr : &modifiedBy.error() }) {
        if (error)
            return *error;
    }
    // An empty change tag passes, since it marks a record that the server has not saved yet.
    if (type->isEmpty() || name->isEmpty() || zone->isEmpty())
        return cloudLayerError(CloudErrorCode::InvalidArguments, "system fields: empty type, name or zone");
    CloudRecord record(*type, CloudRecordID { *name, *zone });
    record.setSystemFields(*tag, CloudTimestamp { *created }, CloudTimestamp { *modified }, *modifiedBy);
    return record;
}

} // namespace Platform
