#include "ApplicationIcon.h"

#include <Platform/DesktopApplicationIcon.h>

#include "FileIcon.h"
#include "IconThemeFallback.h"

#include <Platform/ImageCodec.h>
#include <Platform/MainThread.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QPixmap>

#include <algorithm>
#include <cstring>

namespace Platform {

namespace {

// An application icon has no reason to be large; a file that claims more is
// not decoded.
const ImageDecodingLimits kIconFileLimits { 2048, std::int64_t { 2048 } * 2048 * 4 };
constexpr qint64 kMaxIconFileBytes = 16 * 1024 * 1024;

bool canUseIconTheme()
{
    return isMainThread() && qobject_cast<QGuiApplication*>(QCoreApplication::instance());
}

// An icon name, by the icon-theme rules, names a file inside a theme's
// folders; Qt joins it to each folder as it stands, so a "/" (or "..") in a
// desktop file's value would walk out of them to any picture on disk, read
// with every decoder Qt has rather than ours.
bool isIconName(const QString& name)
{
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    for (const QChar c : name) {
        if (c == u'/' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QImage themePicture(const QString& name, int side)
{
    if (!isIconName(name) || !canUseIconTheme())
        return {};
    ensureIconThemeFallback();
    if (!QIcon::hasThemeIcon(name))
        return {};
    // A ratio of 1: the caller asked for pixels, not points.
    const QPixmap pixmap = QIcon::fromTheme(name).pixmap(QSize(side, side), 1.0);
    return pixmap.isNull() ? QImage() : fittedImage(pixmap.toImage(), QSize(side, side), Enlarging::Never);
}

} // namespace

QImage iconForDesktopEntry(const QString& iconValue, int side)
{
    if (iconValue.isEmpty())
        return {};
    if (QDir::isAbsolutePath(iconValue)) {
        // Only a regular file of an icon's size is opened: a pipe or a device
        // named there would hold or flood the main thread.
        const QFileInfo file(iconValue);
        if (!file.isFile() || file.size() > kMaxIconFileBytes)
            return {};
        const Result<QImage> decoded = decodeImageFile(iconValue, kIconFileLimits);
        return decoded ? fittedImage(*decoded, QSize(side, side), Enlarging::Never) : QImage();
    }
    return themePicture(iconValue, side);
}

QImage genericApplicationIcon(int side) { return themePicture(QStringLiteral("application-x-executable"), side); }

QImage desktopApplicationIcon(const QString& iconValue, int side)
{
    QImage picture = iconValue.isEmpty() ? QImage() : iconForDesktopEntry(iconValue, side);
    return picture.isNull() ? genericApplicationIcon(side) : picture;
}

QImage iconFromWindowIconProperty(const std::uint32_t* words, std::size_t count, int side)
{
    const std::uint32_t wanted = side > 0 ? static_cast<std::uint32_t>(side) : 1;
    std::size_t bestOffset = 0;
    std::uint32_t bestWidth = 0;
    std::uint32_t bestHeight = 0;
    std::size_t offset = 0;
    while (count - offset >= 2) {
        const std::uint32_t width = words[offset];
        const std::uint32_t height = words[offset + 1];
        if (width == 0 || height == 0 || width > kMaxWindowIconSide || height > kMaxWindowIconSide)
            break;
        const std::size_t pixels = std::size_t { width } * height;
        if (count - offset - 2 < pixels)
            break;
        const std::uint32_t shorter = std::min(width, height);
        const std::uint32_t bestShorter = std::min(bestWidth, bestHeight);
        const bool better = bestWidth == 0
            || (bestShorter < wanted ? shorter > bestShorter : shorter >= wanted && shorter < bestShorter);
        if (better) {
            bestOffset = offset;
            bestWidth = width;
            bestHeight = height;
        }
        offset += 2 + pixels;
    }
    if (bestWidth == 0)
        return {};

    QImage picture(static_cast<int>(bestWidth), static_cast<int>(bestHeight), QImage::Format_ARGB32);
    const std::uint32_t* source = words + bestOffset + 2;
    for (std::uint32_t row = 0; row < bestHeight; ++row)
        std::memcpy(picture.scanLine(static_cast<int>(row)), source + std::size_t { row } * bestWidth,
            std::size_t { bestWidth } * sizeof(std::uint32_t));
    return fittedImage(picture, QSize(side, side), Enlarging::Never);
}

} // namespace Platform
