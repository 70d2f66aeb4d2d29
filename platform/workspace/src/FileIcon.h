#pragma once

#include <QImage>
#include <QMimeType>
#include <QSize>

namespace Platform {

enum class BuiltInIcon {
    Document,
    Folder,
};

// The theme's icon for the MIME type (its own icon, else its generic one)
// scaled to fit `pixelSize` and centred on a transparent image of exactly
// that size; a null image when the theme has neither. Main thread only, with
// a QGuiApplication.
QImage themeIcon(const QMimeType& mimeType, QSize pixelSize);

// Whether a picture smaller than its box is scaled up to fill it, or stays
// at its own size (an icon drawn larger than it was made turns to mush).
enum class Enlarging { Allowed, Never };

// The picture scaled to fit `pixelSize`, keeping its aspect ratio, and
// centred on a transparent image of exactly that size. Any thread.
QImage fittedImage(const QImage& picture, QSize pixelSize, Enlarging enlarging = Enlarging::Allowed);

// Our own picture of a page or a folder, drawn at exactly `pixelSize`, for
// when the desktop offers none. Painting a QImage is safe on any thread.
QImage builtInIcon(BuiltInIcon icon, QSize pixelSize);

} // namespace Platform
