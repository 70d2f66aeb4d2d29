/*
 * Packs a change token's epoch and sequence into keyed-archive bytes and reads them back,
 * accepting only bytes that hold both and nothing else.
 */
#include <Platform/ServerChangeToken.h>

#include <Platform/CloudError.h>
#include <Platform/KeyedArchiver.h>
#include <Platform/KeyedUnarchiver.h>

namespace Platform {

QByteArray ServerChangeToken::archive() const
{
    KeyedArchiver archiver;
    archiver.encode("epoch", m_epoch);
    archiver.encode("sequence", m_sequence);
    // An encoding failure gives an empty array, not an error.
    return archiver.encodedData().valueOr({});
}

Result<ServerChangeToken> ServerChangeToken::unarchive(const QByteArray& data)
{
    auto unarchiver = KeyedUnarchiver::fromData(data);
    TOLVAN_TRY(unarchiver);
    // Counting first means that, once both decodes below succeed, no extra key can be present.
    if (unarchiver->values().size() != 2)
        return cloudLayerError(CloudErrorCode::InvalidArguments, "change token: unexpected keys");
    auto epoch = unarchiver->decodeText("epoch");
    TOLVAN_TRY(epoch);
    auto sequence = unarchiver->decodeInteger("sequence");
    TOLVAN_TRY(sequence);
    if (epoch->isEmpty() || *sequence < 0)
        return cloudLayerError(CloudErrorCode::InvalidArguments, "change token: bad epoch or sequence");
    return ServerChangeToken(*epoch, *sequence);
}

// Leaves the epoch out of the text.
QString ServerChangeToken::debugText() const
{
    return QStringLiteral("ServerChangeToken(sequence %1)").arg(m_sequence);
}

} // namespace Platform
