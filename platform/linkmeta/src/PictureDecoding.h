#pragma once

#include <Platform/ImageCodec.h>
#include <Platform/Result.h>

#include <QByteArray>
#include <QImage>

namespace Platform {

// Decodes the bytes of a fetched icon or image with the images layer's
// decoder (PNG, JPEG, TIFF) within `limits`. An ICO file, which is what
// /favicon.ico mostly is, is a directory of pictures: the largest PNG in it
// is decoded; one that holds only bitmaps is Unreadable (ImageErrorCode),
// since no other decoder is let near bytes from the network. Any thread.
[[nodiscard]] Result<QImage> decodeFetchedPicture(const QByteArray& bytes, const ImageDecodingLimits& limits);

} // namespace Platform
