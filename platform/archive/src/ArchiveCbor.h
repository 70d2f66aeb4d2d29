#pragma once

#include <Platform/ArchiveLimits.h>
#include <Platform/ArchiveValue.h>
#include <Platform/Result.h>

#include <QByteArray>

// The CBOR form of a keyed archive; the format is described in KeyedArchiver.h.
namespace Platform::ArchiveCbor {

// The tag of a typed object (RFC 8949 registry: an array of the type name and
// its data).
inline constexpr quint64 kObjectTag = 27;

Result<QByteArray> encode(const ArchiveMap& root, const ArchiveLimits& limits);
Result<ArchiveMap> decode(const QByteArray& data, const ArchiveLimits& limits);

} // namespace Platform::ArchiveCbor
