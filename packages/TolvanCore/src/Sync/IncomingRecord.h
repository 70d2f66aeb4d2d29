#pragma once

#include <Platform/CloudRecord.h>

#include <QByteArray>
#include <QString>

#include <map>

namespace TolvanCore::Sync {

// A fetched record with its assets already unpacked: the asset files last
// only while the fetch's callback runs.
struct IncomingRecord {
    Platform::CloudRecord record;
    std::map<QString, QByteArray> assets;
};

} // namespace TolvanCore::Sync
