#include "NoisePicture.h"

#include <Platform/ImageCodec.h>

#include <QImage>

#include <cstdlib>
#include <random>

namespace TolvanBench {

QByteArray noisePng(long seed, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    std::mt19937 random(static_cast<unsigned>(seed));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = random() | 0xff000000u;
    }
    auto png = Platform::encodePng(image);
    if (!png)
        std::abort();
    return *png;
}

} // namespace TolvanBench
