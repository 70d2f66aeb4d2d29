#pragma once

#include <Platform/Result.h>

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstdint>

namespace Platform {

// The image formats Tolvan reads and writes. Decoding accepts only these, even
// though Qt may have plugins for more: every other decoder is attack surface
// for bytes that arrive from the clipboard, from files and from the network.
enum class ImageFormat {
    Png,
    Jpeg,
    Tiff,
};

// Bounds on what one decode may allocate. Images come from outside (another
// program's clipboard, a file, a web page), and a few bytes of header can
// claim gigapixels, so the size a header claims is checked before any pixel
// memory is allocated. The defaults admit any real photo or screenshot: 16384
// pixels per side, and 256 MiB of 32-bit pixels (8192 by 8192).
struct ImageDecodingLimits {
    static constexpr int kDefaultMaxSide = 16384;
    static constexpr std::int64_t kDefaultMaxPixelBytes = std::int64_t { 256 } * 1024 * 1024;

    int maxSide { kDefaultMaxSide };
    std::int64_t maxPixelBytes { kDefaultMaxPixelBytes };

    bool admits(int width, int height) const;
    bool operator==(const ImageDecodingLimits&) const = default;
};

// Decoding is reentrant and may run on any thread; none of these functions
// keep state. Failures: Unreadable (not PNG, JPEG or TIFF, or damaged),
// TooLarge (over the limits, or a progressive JPEG of more scans than any
// encoder writes: each scan is another pass over every pixel). EXIF orientation is applied, so sizes are the
// ones a viewer shows. The result has a device pixel ratio of 1.

// The format is found from the bytes themselves.
[[nodiscard]] Result<QImage> decodeImage(const QByteArray& bytes, const ImageDecodingLimits& limits = {});
// Only the given format is tried; bytes of another format are Unreadable.
[[nodiscard]] Result<QImage> decodeImage(const QByteArray& bytes, ImageFormat format,
    const ImageDecodingLimits& limits = {});
// Reads the file as it decodes; the format is found from its content, not its
// name.
[[nodiscard]] Result<QImage> decodeImageFile(const QString& path, const ImageDecodingLimits& limits = {});

// PNG at Qt's default compression; EncodingFailed for a null image.
[[nodiscard]] Result<QByteArray> encodePng(const QImage& image);
// JPEG at a quality from 0 (smallest file) to 100 (best), clamped to that
// range. JPEG has no alpha: transparent areas come out black, as premultiplied
// pixels without their alpha are.
[[nodiscard]] Result<QByteArray> encodeJpeg(const QImage& image, int quality);

} // namespace Platform
