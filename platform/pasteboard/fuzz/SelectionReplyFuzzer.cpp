// Replays recorded X replies through the steps the clipboard reader takes
// (X11SelectionReader), without a display: the input is what the server sent
// the reader, packet after packet (a reply is 32 bytes and its `length`
// words; an event or error is 32 bytes):
//
//   the InternAtom reply that names INCR,
//   the conversion of TARGETS (SelectionNotify, GetProperty reply, and for
//     INCR each PropertyNotify and part),
//   a GetAtomName reply (or an error) for each new atom of the list,
//   a conversion for each password hint, each URI list, then each type of
//     every planned item, in the reader's order.
//
// A SelectionNotify naming no property is the owner's refusal; other events
// are skipped; an error where a property was wanted, or the end of the
// input, is the owner falling silent, which ends the reading. Besides
// memory errors, it stops on a value over its limit and on a reading that
// keeps more than the total limit of one copy.

#include "X11PropertyTransfer.h"
#include "X11Replies.h"

#include <Platform/PasteboardError.h>
#include <Platform/PasteboardMimeMapping.h>

#include <QByteArrayView>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

using namespace Platform;

// Small limits, so that recorded replies reach them.
constexpr std::int64_t kMaxTypeBytes = 4096;
constexpr std::int64_t kMaxTotalBytes = 6144;
constexpr int kMaxTargets = 32;

constexpr std::uint8_t kSelectionNotify = 31;
constexpr qsizetype kSelectionNotifyProperty = 20;
constexpr qsizetype kInternAtomAtom = 8;

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "SelectionReplyFuzzer: %s\n", what);
    std::abort();
}

std::uint32_t word(QByteArrayView packet, qsizetype offset)
{
    std::uint32_t value = 0;
    if (packet.size() >= offset + 4)
        std::memcpy(&value, packet.data() + offset, 4);
    return value;
}

class RecordedReplies {
public:
    explicit RecordedReplies(QByteArrayView bytes)
        : m_rest(bytes)
    {
    }

    // The next packet; one whose header claims more than is left comes
    // cut short, as the parsers must refuse it.
    std::optional<QByteArrayView> next()
    {
        const std::optional<qsizetype> size = X11Replies::packetSize(m_rest);
        if (!size)
            return std::nullopt;
        const QByteArrayView packet = m_rest.first(std::min(*size, m_rest.size()));
        m_rest = m_rest.sliced(packet.size());
        return packet;
    }

private:
    QByteArrayView m_rest;
};

std::uint8_t packetType(QByteArrayView packet) { return static_cast<std::uint8_t>(packet[0]) & 0x7f; }

struct Silent {};
using Conversion = std::variant<Silent, std::optional<X11PropertyData>>;

// One conversion as X11SelectionReader::convertAtom and readIncrementally
// take it.
Conversion convert(RecordedReplies& replies, std::uint32_t incrAtom, std::int64_t maxBytes)
{
    X11PropertyTransfer transfer(incrAtom, maxBytes);
    std::optional<QByteArrayView> packet;
    for (;;) {
        packet = replies.next();
        if (!packet || packetType(*packet) == X11Replies::kErrorType)
            return Silent {};
        if (packetType(*packet) == X11Replies::kReplyType)
            break;
        if (packetType(*packet) == kSelectionNotify && word(*packet, kSelectionNotifyProperty) == 0)
            return std::optional<X11PropertyData> {};
    }
    X11PropertyTransfer::Step step = transfer.takeFirst(*packet);
    if (step == X11PropertyTransfer::Step::Incremental) {
        step = X11PropertyTransfer::Step::AwaitPart;
        while (step == X11PropertyTransfer::Step::AwaitPart) {
            packet = replies.next();
            if (!packet || packetType(*packet) == X11Replies::kErrorType)
                return Silent {};
            if (packetType(*packet) == X11Replies::kReplyType)
                step = transfer.takePart(*packet);
        }
    }
    switch (step) {
    case X11PropertyTransfer::Step::Complete: {
        X11PropertyData data = transfer.takeData();
        if (data.bytes.size() > maxBytes)
            fail("a value over its limit was kept");
        return std::optional<X11PropertyData>(std::move(data));
    }
    case X11PropertyTransfer::Step::Absent:
        return std::optional<X11PropertyData> {};
    case X11PropertyTransfer::Step::TooLarge:
        // A recorded reply need not answer the words asked for, so how
        // much it claims to hold is not checked against the limit here.
        return std::optional<X11PropertyData> {};
    case X11PropertyTransfer::Step::Malformed:
        return Silent {};
    case X11PropertyTransfer::Step::Incremental:
    case X11PropertyTransfer::Step::AwaitPart:
        break;
    }
    fail("a transfer ended on a step that does not end it");
}

Result<std::optional<QByteArray>> convertBytes(RecordedReplies& replies, std::uint32_t incrAtom, std::int64_t maxBytes)
{
    Conversion conversion = convert(replies, incrAtom, maxBytes);
    if (std::holds_alternative<Silent>(conversion))
        return pasteboardError(PasteboardErrorCode::Timeout, "the recording ends");
    auto& data = std::get<std::optional<X11PropertyData>>(conversion);
    if (!data)
        return std::optional<QByteArray> {};
    return std::optional<QByteArray>(std::move(data->bytes));
}

// X11SelectionReader::targetNames: one name asked for each new atom.
std::optional<QStringList> targetNames(RecordedReplies& replies, const X11PropertyData& targets)
{
    const X11TargetAtoms taken = x11TargetAtoms(targets, kMaxTargets);
    if (taken.atoms.size() > static_cast<std::size_t>(kMaxTargets) || taken.atoms.size() > taken.offered)
        fail("more targets taken than allowed or offered");
    QHash<std::uint32_t, QString> names;
    QSet<std::uint32_t> asked;
    for (const std::uint32_t atom : taken.atoms) {
        if (atom == 0 || asked.contains(atom))
            continue;
        asked.insert(atom);
        const std::optional<QByteArrayView> packet = replies.next();
        if (!packet)
            return std::nullopt;
        if (std::optional<QString> name = X11Replies::parseAtomNameReply(*packet))
            names.insert(atom, *name);
    }
    QStringList result;
    for (const std::uint32_t atom : taken.atoms) {
        if (const auto found = names.constFind(atom); found != names.cend())
            result.append(*found);
    }
    return result;
}

void readShaping(RecordedReplies& replies, std::uint32_t incrAtom, const QStringList& targets,
    QHash<QString, QByteArray>& shaping, bool& silent)
{
    for (const QString& target : targets) {
        if (silent)
            return;
        Result<std::optional<QByteArray>> bytes = convertBytes(replies, incrAtom, kMaxTypeBytes);
        if (!bytes)
            silent = true;
        else if (bytes->has_value())
            shaping.insert(target, **bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    RecordedReplies replies(QByteArrayView(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
    const std::optional<QByteArrayView> incrReply = replies.next();
    if (!incrReply || packetType(*incrReply) != X11Replies::kReplyType)
        return 0;
    const std::uint32_t incrAtom = word(*incrReply, kInternAtomAtom);

    // The listing.
    Conversion targets = convert(replies, incrAtom, kMaxTypeBytes);
    if (std::holds_alternative<Silent>(targets))
        return 0;
    const auto& targetData = std::get<std::optional<X11PropertyData>>(targets);
    if (!targetData || targetData->format != 32)
        return 0;
    const std::optional<QStringList> names = targetNames(replies, *targetData);
    if (!names)
        return 0;
    QHash<QString, QByteArray> shaping;
    bool silent = false;
    readShaping(replies, incrAtom, hintTargets(*names), shaping, silent);
    if (silent)
        return 0;
    PasteboardReadPlan plan = planPasteboardRead(*names, shaping, LinkReading::Pending);

    // The links.
    if (plan.hasUnreadLinks) {
        readShaping(replies, incrAtom, linkTargets(*names), shaping, silent);
        if (silent)
            return 0;
        plan = planPasteboardRead(*names, shaping, LinkReading::Done);
        if (plan.hasUnreadLinks)
            fail("links still unread after reading them");
    }

    // The items, within the total of one copy (X11SelectionReader::readItems).
    std::int64_t used = 0;
    for (const auto& sources : plan.items) {
        for (const PasteboardTypeSource& source : sources)
            used += source.data ? source.data->size() : 0;
    }
    const std::int64_t shapingUsed = used;
    std::int64_t fetched = 0;
    const Result<std::vector<SystemPasteboardItem>> items = resolvePasteboardRead(plan, plan.itemTypes(),
        [&](const QString&) -> Result<std::optional<QByteArray>> {
            const std::int64_t room = std::max<std::int64_t>(0, std::min(kMaxTypeBytes, kMaxTotalBytes - used));
            Result<std::optional<QByteArray>> bytes = convertBytes(replies, incrAtom, room);
            if (bytes && bytes->has_value()) {
                used += (*bytes)->size();
                fetched += (*bytes)->size();
            }
            return bytes;
        });
    if (fetched > std::max<std::int64_t>(0, kMaxTotalBytes - shapingUsed))
        fail("the items took more than the total limit of one copy");
    if (items && items->size() > plan.items.size())
        fail("more items than planned");
    return 0;
}
