/*
 * Wraps one value in a keyed archive under a fixed key, and reads it back from there.
 */
#include <Platform/Archiving.h>

namespace Platform {

Result<QByteArray> archiveRootValue(ArchiveValue root, const ArchiveLimits& limits)
{
    KeyedArchiver archiver;
    archiver.encode(QString::fromLatin1(kArchiveRootKey), std::move(root));
    return archiver.encodedData(limits);
}

Result<ArchiveValue> unarchiveRootValue(const QByteArray& data, const ArchiveLimits& limits)
{
    auto unarchiver = KeyedUnarchiver::fromData(data, limits);
    TOLVAN_TRY(unarchiver);
    const auto* root = unarchiver->value(QString::fromLatin1(kArchiveRootKey));
    if (!root)
        return archiveError(ArchiveErrorCode::MissingKey, "archive has no root value");
    // The pointer leads into the local unarchiver's map, so the value is copied out before that
    // map goes away.
    return *root;
}

} // namespace Platform
