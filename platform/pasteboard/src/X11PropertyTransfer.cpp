/*
 * Decides what each GetProperty reply means for one value, without touching the X connection.
 * takeFirst either finishes the value or reports INCR, after which takePart appends parts until an
 * empty one closes the transfer. Both hold the value to the byte limit that wordsToRead turns into
 * a request length. x11TargetAtoms stands apart and unpacks a finished TARGETS value.
 */
#include "X11PropertyTransfer.h"

#include "X11Replies.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace Platform {

namespace {

constexpr std::uint32_t kNoneAtom = 0;

} // namespace

X11PropertyTransfer::X11PropertyTransfer(std::uint32_t incrAtom, std::int64_t maxBytes)
    : m_incrAtom(incrAtom)
    , m_maxBytes(maxBytes)
{
}

std::uint32_t X11PropertyTransfer::wordsToRead() const
{
    // With a limit of 10 bytes and 4 kept, room is 6 and 6 / 4 + 1 = 2 words are asked for, so a
    // part of 7 or 8 bytes exceeds the room and a longer one leaves bytesAfter. With no room left
    // one word is still asked for.
    const std::int64_t room = m_maxBytes - m_data.bytes.size();
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(room / 4 + 1, 1, std::numeric_limits<std::uint32_t>::max()));
}

X11PropertyTransfer::Step X11PropertyTransfer::takeFirst(QByteArrayView bytes)
{
    const std::optional<X11Replies::PropertyReply> reply = X11Replies::parsePropertyReply(bytes);
    if (!reply)
        return Step::Malformed;
    if (reply->type == kNoneAtom)
        return Step::Absent;
    // The announcement's own value is not read; the limit is applied to the parts as they come.
    if (reply->type == m_incrAtom)
        return Step::Incremental;
    const qsizetype length = reply->value.size();
    if (reply->bytesAfter > 0 || length > m_maxBytes) {
        m_seenBytes = std::int64_t { length } + reply->bytesAfter;
        return Step::TooLarge;
    }
    m_data = X11PropertyData { reply->value.toByteArray(), reply->type, reply->format };
    return Step::Complete;
}

X11PropertyTransfer::Step X11PropertyTransfer::takePart(QByteArrayView bytes)
{
    const std::optional<X11Replies::PropertyReply> reply = X11Replies::parsePropertyReply(bytes);
    if (!reply)
        return Step::Malformed;
    // Not written yet (a notice of an earlier value, or of its deletion).
    if (reply->type == kNoneAtom)
        return Step::AwaitPart;
    const qsizetype length = reply->value.size();
    // The empty part ends the transfer and gives the value's type.
    if (length == 0) {
        m_data.type = reply->type;
        m_data.format = reply->format;
        return Step::Complete;
    }
    const std::int64_t room = m_maxBytes - m_data.bytes.size();
    if (reply->bytesAfter > 0 || length > room) {
        m_seenBytes = m_data.bytes.size() + std::int64_t { length } + reply->bytesAfter;
        return Step::TooLarge;
    }
    m_data.bytes.append(reply->value);
    return Step::AwaitPart;
}

X11PropertyData X11PropertyTransfer::takeData() { return std::move(m_data); }

X11TargetAtoms x11TargetAtoms(const X11PropertyData& targets, int maxTargets, std::uint32_t wanted)
{
    X11TargetAtoms result;
    // Bytes after the last whole atom are dropped: 10 bytes hold 2 atoms.
    result.offered = static_cast<std::size_t>(targets.bytes.size()) / 4;
    const std::size_t taken = std::min<std::size_t>(result.offered, static_cast<std::size_t>(std::max(maxTargets, 0)));
    result.atoms.resize(taken);
    // An empty vector's data() may be null, which memcpy must not be given
    // even for no bytes.
    if (taken > 0)
        std::memcpy(result.atoms.data(), targets.bytes.constData(), taken * 4);
    if (wanted == 0 || std::find(result.atoms.begin(), result.atoms.end(), wanted) != result.atoms.end())
        return result;
    // For the atoms A B C D with maxTargets 2 and D wanted, the result is A B D, while offered
    // stays 4.
    for (std::size_t index = taken; index < result.offered; ++index) {
        std::uint32_t atom = 0;
        std::memcpy(&atom, targets.bytes.constData() + index * 4, 4);
        if (atom == wanted) {
            result.atoms.push_back(atom);
            break;
        }
    }
    return result;
}

} // namespace Platform
