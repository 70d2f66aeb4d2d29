#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <optional>

// Views of the X replies the selection reader interprets, read from their
// bytes as the server sent them (in this client's byte order, as xcb hands
// them over): a reply is 32 bytes of header and `length` four-byte words
// after it. The fields are checked against that length, so a reply whose
// value would run past its own end is refused rather than read; the reader
// and the fuzz target that replays recorded replies take the same path.
namespace Platform::X11Replies {

inline constexpr qsizetype kHeaderBytes = 32;
inline constexpr std::uint8_t kReplyType = 1;
inline constexpr std::uint8_t kErrorType = 0;

// A GetProperty reply. The view points into the reply's bytes.
struct PropertyReply {
    std::uint32_t type { 0 }; // 0 (None) when the property is not there
    std::uint8_t format { 0 }; // 8, 16 or 32; 0 with no property
    std::uint32_t bytesAfter { 0 };
    QByteArrayView value;
};

// The bytes of one reply or event at the start of `bytes`: 32 for an event
// or error, 32 plus its words for a reply; nothing when `bytes` is shorter.
std::optional<qsizetype> packetSize(QByteArrayView bytes);

// Nothing when the bytes are not one whole GetProperty reply: too short, not
// a reply, a format other than 0, 8, 16 or 32, or a value longer than the
// reply.
std::optional<PropertyReply> parsePropertyReply(QByteArrayView bytes);

// The name of a GetAtomName reply (atom names are Latin-1); nothing when the
// bytes are not one whole such reply.
std::optional<QString> parseAtomNameReply(QByteArrayView bytes);

} // namespace Platform::X11Replies
