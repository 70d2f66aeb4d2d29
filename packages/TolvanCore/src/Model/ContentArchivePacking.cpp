#include "Model/ContentArchivePacking.h"

#include "Pasteboard/PasteboardTypeIdentifiers.h"

#include <TolvanCore/PasteboardItem.h>

#include <Platform/Fatal.h>

#include <QString>

#include <algorithm>
#include <array>
#include <vector>

namespace TolvanCore::Model {

namespace {

// What the archive of one item of one type holds before and after the
// archived bytes of that type.
struct ArchiveFrame {
    QByteArray before;
    QByteArray after;
};

QByteArray archiveOfOne(const QString& type, const QByteArray& bytes)
{
    PasteboardItem item;
    item.setData(bytes, type);
    auto archive = PasteboardItem::archiveList({ item });
    if (!archive)
        Platform::fatalError("the archive of a one-byte pasteboard item failed: " + archive.error().message);
    return *archive;
}

// The runs that two archives differing only in their bytes share, found by
// comparing an empty and a one-byte value; the bytes' own encoding (length
// and content) is what lies between them.
ArchiveFrame frameOf(const QString& type)
{
    const QByteArray empty = archiveOfOne(type, QByteArray());
    const QByteArray one = archiveOfOne(type, QByteArray("x"));
    const qsizetype shortest = std::min(empty.size(), one.size());
    qsizetype before = 0;
    while (before < shortest && empty[before] == one[before])
        ++before;
    qsizetype after = 0;
    while (after < shortest - before && empty[empty.size() - 1 - after] == one[one.size() - 1 - after])
        ++after;
    return { empty.left(before), empty.right(after) };
}

// Frozen: a stored form names its type by its place in this list.
std::vector<QString> packedTypes()
{
    return { TypeIdentifier::utf8PlainText(), TypeIdentifier::png(), TypeIdentifier::fileUrl(),
        TypeIdentifier::tiff(), TypeIdentifier::jpeg(), TypeIdentifier::html(), TypeIdentifier::rtf(),
        TypeIdentifier::plainText() };
}

class Frames {
public:
    Frames()
    {
        for (const QString& type : packedTypes())
            m_frames.push_back(frameOf(type));
    }

    std::optional<QByteArray> pack(const QByteArray& archive) const
    {
        for (std::size_t index = 0; index < m_frames.size(); ++index) {
            const ArchiveFrame& frame = m_frames[index];
            if (archive.size() < frame.before.size() + frame.after.size() || !archive.startsWith(frame.before)
                || !archive.endsWith(frame.after))
                continue;
            QByteArray packed;
            const qsizetype middle = archive.size() - frame.before.size() - frame.after.size();
            packed.reserve(middle + 1);
            packed += static_cast<char>(index);
            packed += QByteArrayView(archive).sliced(frame.before.size(), middle);
            return packed;
        }
        return std::nullopt;
    }

    std::optional<QByteArray> unpack(QByteArrayView packed) const
    {
        if (packed.isEmpty())
            return std::nullopt;
        const auto index = static_cast<unsigned char>(packed.front());
        if (index >= m_frames.size())
            return std::nullopt;
        const ArchiveFrame& frame = m_frames[index];
        QByteArray archive;
        archive.reserve(frame.before.size() + packed.size() - 1 + frame.after.size());
        archive += frame.before;
        archive += packed.sliced(1);
        archive += frame.after;
        return archive;
    }

private:
    std::vector<ArchiveFrame> m_frames;
};

} // namespace

std::shared_ptr<const Platform::ColumnPacking> contentArchivePacking()
{
    static const Frames frames;
    static const auto packing = std::make_shared<const Platform::ColumnPacking>(Platform::ColumnPacking {
        .pack = [](const QByteArray& archive) { return frames.pack(archive); },
        .unpack = [](QByteArrayView packed) { return frames.unpack(packed); },
    });
    return packing;
}

} // namespace TolvanCore::Model
