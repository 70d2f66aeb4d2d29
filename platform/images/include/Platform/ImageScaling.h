#pragma once

#include <Platform/ImageCodec.h>
#include <Platform/Result.h>

#include <QImage>
#include <QSize>

namespace Platform {

// A new image of exactly `size` pixels, the source stretched to it with smooth
// filtering (the aspect ratio is not kept). InvalidSize for a null image or a
// side of zero or less; TooLarge when the target passes `limits`, so a wrong
// size cannot allocate gigabytes. Any thread.
[[nodiscard]] Result<QImage> scaledImage(const QImage& image, QSize size, const ImageDecodingLimits& limits = {});

} // namespace Platform
