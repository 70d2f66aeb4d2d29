/*
 * Gathers values in a sorted map and hands it to the CBOR encoder, leaving it unchanged for
 * further use.
 */
#include <Platform/KeyedArchiver.h>

#include "ArchiveCbor.h"

namespace Platform {

void KeyedArchiver::encode(const QString& key, ArchiveValue value)
{
    m_values.insert_or_assign(key, std::move(value));
}

Result<QByteArray> KeyedArchiver::encodedData(const ArchiveLimits& limits) const
{
    return ArchiveCbor::encode(m_values, limits);
}

} // namespace Platform
