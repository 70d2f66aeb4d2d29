#pragma once

#include <Platform/AttributeDescription.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <memory>

// Model versions 1 to 3 kept images and colours as archived objects rather
// than as bytes and numbers. Only the older models and their migration read
// these forms; nothing writes them any more except the fixtures of the tests.
namespace TolvanCore::Migration {

// An image object: class "TolvanCore.Image" with its encoded bytes (PNG,
// JPEG or TIFF) under "representation".
inline constexpr char kArchivedImageClassName[] = "TolvanCore.Image";
// A colour object: class "TolvanCore.Color" with its colour space under
// "space": "rgb" with "red", "green", "blue" and "alpha" (0 to 1), "white"
// with "white" and "alpha", or another space (a pattern, a named catalogue
// colour) that has no RGB form here.
inline constexpr char kArchivedColorClassName[] = "TolvanCore.Color";

// Decode to a QImage / QColor held in the transformed value. Bytes that do
// not decode to one (another class, no RGB form, not an image) are an error,
// so the store reads them as absent.
std::shared_ptr<const Platform::TransformableCodec> archivedImageCodec();
std::shared_ptr<const Platform::TransformableCodec> archivedColorCodec();

// The archives the older versions wrote. An image is archived as PNG.
Platform::Result<QByteArray> archiveImage(const QImage& image);
Platform::Result<QByteArray> archiveColor(const QColor& color);

} // namespace TolvanCore::Migration
