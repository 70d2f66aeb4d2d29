#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Platform {

// The bytes of a converted selection target, with the property's type and
// format.
struct X11PropertyData {
    QByteArray bytes;
    std::uint32_t type { 0 };
    std::uint8_t format { 0 };
};

// What the GetProperty replies of one conversion mean, apart from the X
// connection that brings them: the value in one reply, or an ICCCM INCR
// transfer of parts ending with an empty one, within a byte limit. The owner
// is another program, so every reply is checked (see X11Replies) and a value
// over the limit ends the transfer before it is kept.
//
// A plain value used by one thread; the caller asks X for the replies,
// deletes or retires the property when the transfer ends early, and logs.
class X11PropertyTransfer {
public:
    enum class Step {
        Complete, // the value is whole: take it with takeData
        Absent, // no property (the owner wrote nothing): no bytes
        Incremental, // INCR announced: wait for each part and take it with takePart
        AwaitPart, // a part was kept, or none was there yet: wait for the next
        TooLarge, // over the limit: seenBytes says how large at least
        Malformed, // a reply that is not a whole GetProperty reply
    };

    X11PropertyTransfer(std::uint32_t incrAtom, std::int64_t maxBytes);

    // The words to ask for with the next GetProperty: one more than the
    // room left, so a value over the limit shows as such.
    std::uint32_t wordsToRead() const;

    // The reply read right after the owner's SelectionNotify.
    Step takeFirst(QByteArrayView reply);
    // During INCR: the reply read after each new value of the property.
    Step takePart(QByteArrayView reply);

    // The value, once complete.
    X11PropertyData takeData();
    // The bytes of the parts kept so far.
    std::int64_t receivedBytes() const { return m_data.bytes.size(); }
    // The bytes the owner offered in all, as far as known, once too large.
    std::int64_t seenBytes() const { return m_seenBytes; }

private:
    std::uint32_t m_incrAtom;
    std::int64_t m_maxBytes;
    X11PropertyData m_data;
    std::int64_t m_seenBytes { 0 };
};

// The atoms of a TARGETS value (format 32): the first `maxTargets` of them,
// and `wanted` (an atom whose mere presence matters, 0 for none) after them
// when it stands only further on. Looking for one atom costs no request,
// unlike naming every target past the limit.
struct X11TargetAtoms {
    std::vector<std::uint32_t> atoms;
    std::size_t offered { 0 };
};
X11TargetAtoms x11TargetAtoms(const X11PropertyData& targets, int maxTargets, std::uint32_t wanted = 0);

} // namespace Platform
