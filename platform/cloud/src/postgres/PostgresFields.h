#pragma once

#include <Platform/CloudRecord.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QJsonObject>

#include <functional>
#include <map>

namespace Platform {

// How the PostgreSQL server keeps field values: {"key": {"t": type, "v":
// value}} in jsonb. 64-bit integers and dates travel as decimal text so that
// no JSON reader rounds them; bytes are base64; an asset is the hex SHA-256
// of its bytes, which names the account's asset row.
QJsonObject postgresFieldValue(const CloudFieldValue& value, const QByteArray& assetHash);
// `assetPath` turns an asset's hash (raw bytes) into the file that holds it.
Result<CloudFieldValue> cloudFieldFromPostgres(const QJsonObject& stored,
    const std::function<Result<QString>(const QByteArray& hash)>& assetPath);
// The asset hashes (raw bytes) a stored field map names.
std::vector<QByteArray> postgresAssetHashes(const QJsonObject& fields);

} // namespace Platform
