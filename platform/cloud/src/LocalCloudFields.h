#pragma once

#include <Platform/ArchiveValue.h>
#include <Platform/CloudRecord.h>
#include <Platform/Result.h>

#include <QByteArray>

#include <functional>

namespace Platform {

// How the embedded server keeps field values: one strict archive map per
// record, each value an array [kind, payload]; an asset's payload is the
// SHA-256 of its bytes, which names the row of the asset table.
using StoredFields = ArchiveMap;

ArchiveValue storedFieldValue(const CloudFieldValue& value, const QByteArray& assetHash);
Result<QByteArray> encodeStoredFields(const StoredFields& fields);
Result<StoredFields> decodeStoredFields(const QByteArray& data);
// The asset's hash when the stored value is an asset.
std::optional<QByteArray> storedAssetHash(const ArchiveValue& stored);
// `assetPath` gives the file that holds a fetched asset of that hash.
Result<CloudFieldValue> fieldValueFromStored(const ArchiveValue& stored,
    const std::function<Result<QString>(const QByteArray& hash)>& assetPath);

// What a value counts towards the request's size limit (assets count 0).
qint64 fieldValueSize(const CloudFieldValue& value);

bool isValidRecordName(const QString& name);
bool isValidFieldKey(const QString& key);

} // namespace Platform
