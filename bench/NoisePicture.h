#pragma once

#include <QByteArray>

namespace TolvanBench {

// A picture of opaque noise as PNG, the same for the same seed. Noise does
// not compress, so its size stands for a photo's: about 3 bytes a pixel.
QByteArray noisePng(long seed, int width, int height);

} // namespace TolvanBench
