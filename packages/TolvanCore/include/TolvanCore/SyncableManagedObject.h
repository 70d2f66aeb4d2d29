#pragma once

#include <TolvanCore/CloudAsset.h>

#include <Platform/ManagedObject.h>
#include <Platform/Value.h>

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace TolvanCore {

// The record zone every synchronised record lives in.
inline constexpr const char* kCloudRecordZoneName = "Main";

// A pointer from one cloud record to another by record name within a zone.
// Deleting the target does nothing to the source (the "none" action).
struct CloudReference {
    QString recordName;
    QString zoneName;
    bool operator==(const CloudReference&) const = default;
};

// One value of a cloud record field. Text, numbers, dates, bytes and URLs
// travel as they are stored; bytes of external-storage attributes travel as a
// packed asset; relations travel as references.
using CloudValue = std::variant<QString, qint64, double, bool, Platform::Timestamp, QByteArray, QUrl, CloudAsset,
    CloudReference, std::vector<CloudReference>>;

// The base of every stored object that the sync copies to and from cloud
// records. It maps the stored attributes named in the class's synced keys to
// record values and back; subclasses add their relations and content.
//
// Thread: like every managed object, used only on its context's queue.
// Errors: values of the wrong kind are ignored; nothing is logged here.
class SyncableManagedObject : public Platform::ManagedObject {
public:
    // The attribute names copied to and from the object's record. The base
    // knows no record-name key, so its set is empty; each entity gives its
    // own full set.
    virtual const std::set<std::string>& syncedPropertyKeys() const;
    // The key whose value names the record. Each synchronised entity gives
    // its own; reaching the base is a programming error and stops.
    virtual const char* cloudKitRecordNameKey() const;
    // The value under the record-name key as text; empty when there is none.
    QString cloudKitRecordName() const;

    // The record value for one synced key, or absent: bytes as bytes (as an
    // asset when the attribute allows external storage), a transformable as
    // its archive, other values as they are. Keys outside the synced keys,
    // relations and absent values give absent.
    virtual std::optional<CloudValue> cloudKitValue(std::string_view key, const QString& zoneName) const;
    // The inverse for one key of a fetched record. A value of the wrong kind,
    // an asset that does not unpack and a transformable that does not decode
    // change nothing; an absent value clears the attribute.
    virtual void setCloudKitValue(const std::optional<CloudValue>& value, std::string_view key);
};

} // namespace TolvanCore
