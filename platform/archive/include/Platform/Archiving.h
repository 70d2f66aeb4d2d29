#pragma once

#include <Platform/ArchiveLimits.h>
#include <Platform/ArchiveValue.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>
#include <Platform/Result.h>

#include <QByteArray>

#include <vector>

namespace Platform {

template<typename T>
concept Archivable = ArchiveEncodable<T> && ArchiveDecodable<T>;

// A whole archive of one value keeps it under this key of the root map. These
// pairs are what a stored attribute uses as its bytes codec.
inline constexpr char kArchiveRootKey[] = "root";

Result<QByteArray> archiveRootValue(ArchiveValue root, const ArchiveLimits& limits = {});
// Fails when the archive has no root value.
Result<ArchiveValue> unarchiveRootValue(const QByteArray& data, const ArchiveLimits& limits = {});

template<ArchiveEncodable T>
Result<QByteArray> archiveRootObject(const T& object, const ArchiveLimits& limits = {})
{
    return archiveRootValue(archivedObject(object), limits);
}

template<ArchiveDecodable T>
Result<T> unarchiveRootObject(const QByteArray& data, const ArchiveLimits& limits = {})
{
    TOLVAN_TRY_ASSIGN(const ArchiveValue root, unarchiveRootValue(data, limits));
    return unarchivedObject<T>(root);
}

// The root is an array of the objects, in order.
template<ArchiveEncodable T>
Result<QByteArray> archiveRootObjects(const std::vector<T>& objects, const ArchiveLimits& limits = {})
{
    return archiveRootValue(archivedObjects(objects), limits);
}

template<ArchiveDecodable T>
Result<std::vector<T>> unarchiveRootObjects(const QByteArray& data, const ArchiveLimits& limits = {})
{
    TOLVAN_TRY_ASSIGN(const ArchiveValue root, unarchiveRootValue(data, limits));
    return unarchivedObjects<T>(root);
}

} // namespace Platform
