/*
 * Decodes downloaded picture bytes, sending an ICO file through one extra step. Such a file is
 * recognised by its header, its directory is searched for the widest PNG, and just that slice goes
 * to the decoder; other bytes go there whole. Offsets and sizes in the directory are untrusted and
 * are checked before they are used.
 */
#include "PictureDecoding.h"

#include <Platform/ImageError.h>

#include <cstdint>

namespace Platform {

namespace {

constexpr qsizetype kIcoHeaderBytes = 6;
constexpr qsizetype kIcoEntryBytes = 16;

// Does no bounds check; callers make sure that `at + width` lies within the bytes. The bytes 10 01
// (hex) read with width 2 give 0x0110, that is 272.
std::uint32_t littleEndian(const QByteArray& bytes, qsizetype at, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

bool isIco(const QByteArray& bytes)
{
    return bytes.size() >= kIcoHeaderBytes && littleEndian(bytes, 0, 2) == 0 && littleEndian(bytes, 2, 2) == 1;
}

// The largest PNG the directory points at, checked against the file's
// bounds; empty when there is none.
QByteArray largestPngInIco(const QByteArray& bytes)
{
    static const QByteArray kPngSignature("\x89PNG\r\n\x1a\n", 8);
    const qsizetype count = littleEndian(bytes, 4, 2);
    QByteArray best;
    std::uint32_t bestSide = 0;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype entry = kIcoHeaderBytes + i * kIcoEntryBytes;
        // The count comes from the file and may promise more entries than there are bytes, so a
        // cut directory ends the search.
        if (entry + kIcoEntryBytes > bytes.size())
            break;
        // A stored side of 0 means 256.
        const std::uint32_t side = littleEndian(bytes, entry, 1) == 0 ? 256 : littleEndian(bytes, entry, 1);
        const std::uint32_t size = littleEndian(bytes, entry + 8, 4);
        const std::uint32_t offset = littleEndian(bytes, entry + 12, 4);
        // The offset is tested first so that the subtraction cannot wrap. In a file of 100 bytes,
        // offset 90 with size 20 is skipped, since 20 exceeds the 10 left.
        if (size < static_cast<std::uint32_t>(kPngSignature.size()) || offset > static_cast<std::uint64_t>(bytes.size())
            || size > static_cast<std::uint64_t>(bytes.size()) - offset)
            continue;
        const QByteArray picture = bytes.mid(offset, size);
        // Among entries of equal width the first one wins.
        if (picture.startsWith(kPngSignature) && side > bestSide) {
            best = picture;
            bestSide = side;
        }
    }
    return best;
}

} // namespace

Result<QImage> decodeFetchedPicture(const QByteArray& bytes, const ImageDecodingLimits& limits)
{
    if (!isIco(bytes))
        return decodeImage(bytes, limits);
    const QByteArray png = largestPngInIco(bytes);
    if (png.isEmpty())
        return imageError(ImageErrorCode::Unreadable, "icon file holds no PNG picture");
    return decodeImage(png, ImageFormat::Png, limits);
}

} // namespace Platform
