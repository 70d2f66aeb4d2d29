/*
 * Reads fields out of the raw bytes of X replies and gives a value back only when its claimed
 * length fits the reply. Both parsers start with wholeReply, which cuts the view to the size
 * packetSize works out, so the fixed offsets they read lie inside the 32-byte header.
 */
#include "X11Replies.h"

#include <cstring>

namespace Platform::X11Replies {

namespace {

// Copies the field out because the view need not be aligned for it. The caller must already know
// that the bytes at offset are there.
template<typename Field>
Field field(QByteArrayView bytes, qsizetype offset)
{
    Field value {};
    std::memcpy(&value, bytes.data() + offset, sizeof(Field));
    return value;
}

// The reply's own bytes, checked to be all there.
std::optional<QByteArrayView> wholeReply(QByteArrayView bytes)
{
    if (bytes.size() < kHeaderBytes || field<std::uint8_t>(bytes, 0) != kReplyType)
        return std::nullopt;
    const std::optional<qsizetype> size = packetSize(bytes);
    if (!size || bytes.size() < *size)
        return std::nullopt;
    return bytes.first(*size);
}

} // namespace

std::optional<qsizetype> packetSize(QByteArrayView bytes)
{
    if (bytes.size() < kHeaderBytes)
        return std::nullopt;
    if (field<std::uint8_t>(bytes, 0) != kReplyType)
        return kHeaderBytes;
    return kHeaderBytes + qsizetype { 4 } * field<std::uint32_t>(bytes, 4);
}

std::optional<PropertyReply> parsePropertyReply(QByteArrayView bytes)
{
    const std::optional<QByteArrayView> reply = wholeReply(bytes);
    if (!reply)
        return std::nullopt;
    PropertyReply result;
    result.format = field<std::uint8_t>(*reply, 1);
    result.type = field<std::uint32_t>(*reply, 8);
    result.bytesAfter = field<std::uint32_t>(*reply, 12);
    const std::uint32_t items = field<std::uint32_t>(*reply, 16);
    if (result.format != 0 && result.format != 8 && result.format != 16 && result.format != 32)
        return std::nullopt;
    // Items are counted in units of the format: 3 items of format 32 are 12 bytes, and format 0
    // gives none. The 64-bit product cannot wrap before it is compared.
    const std::uint64_t valueBytes = std::uint64_t { items } * (result.format / 8);
    if (valueBytes > static_cast<std::uint64_t>(reply->size() - kHeaderBytes))
        return std::nullopt;
    result.value = reply->sliced(kHeaderBytes, static_cast<qsizetype>(valueBytes));
    return result;
}

std::optional<QString> parseAtomNameReply(QByteArrayView bytes)
{
    const std::optional<QByteArrayView> reply = wholeReply(bytes);
    if (!reply)
        return std::nullopt;
    const std::uint16_t length = field<std::uint16_t>(*reply, 8);
    if (length > reply->size() - kHeaderBytes)
        return std::nullopt;
    return QString::fromLatin1(reply->sliced(kHeaderBytes, length));
}

} // namespace Platform::X11Replies
