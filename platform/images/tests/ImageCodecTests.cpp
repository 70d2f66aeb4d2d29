#include <Platform/ImageCodec.h>
#include <Platform/ImageError.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>

namespace Platform {
namespace {

QImage gradientImage(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(x * 255 / width, y * 255 / height, 128, 255));
    return image;
}

QByteArray encodedWithQt(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    EXPECT_TRUE(writer.write(image)) << format;
    return bytes;
}

std::uint32_t crc32Of(const char* data, qsizetype size)
{
    std::uint32_t crc = 0xffffffffu;
    for (qsizetype i = 0; i < size; ++i) {
        crc ^= static_cast<std::uint8_t>(data[i]);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real PNG whose IHDR claims another size; the chunk CRC is fixed so libpng
// accepts the header.
QByteArray pngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = encodedWithQt(gradientImage(2, 2), "png");
    const qsizetype ihdr = bytes.indexOf("IHDR");
    qToBigEndian(width, bytes.data() + ihdr + 4);
    qToBigEndian(height, bytes.data() + ihdr + 8);
    qToBigEndian(crc32Of(bytes.constData() + ihdr, 4 + 13), bytes.data() + ihdr + 4 + 13);
    return bytes;
}

// A real JPEG whose frame header claims another size.
QByteArray jpegClaiming(quint16 width, quint16 height)
{
    QByteArray bytes = encodedWithQt(gradientImage(8, 8), "jpeg");
    const qsizetype sof = bytes.indexOf(QByteArray("\xff\xc0", 2));
    EXPECT_GE(sof, 0);
    qToBigEndian(height, bytes.data() + sof + 5);
    qToBigEndian(width, bytes.data() + sof + 7);
    return bytes;
}

// A real little-endian TIFF whose first directory claims another size.
QByteArray tiffClaiming(quint16 width, quint16 height)
{
    QByteArray bytes = encodedWithQt(gradientImage(4, 4), "tiff");
    EXPECT_TRUE(bytes.startsWith("II"));
    const quint32 directory = qFromLittleEndian<quint32>(bytes.constData() + 4);
    const quint16 count = qFromLittleEndian<quint16>(bytes.constData() + directory);
    for (quint16 i = 0; i < count; ++i) {
        char* entry = bytes.data() + directory + 2 + 12 * i;
        const quint16 tag = qFromLittleEndian<quint16>(entry);
        const quint16 type = qFromLittleEndian<quint16>(entry + 2);
        const quint32 value = tag == 256 ? width : tag == 257 ? height : 0;
        if (value == 0)
            continue;
        if (type == 3)
            qToLittleEndian(static_cast<quint16>(value), entry + 8);
        else
            qToLittleEndian(value, entry + 8);
    }
    return bytes;
}

struct OversizeCase {
    const char* name;
    std::function<QByteArray()> bytes;
    std::string claimed;
};

void PrintTo(const OversizeCase& row, std::ostream* out) { *out << row.name; }

const OversizeCase kOversizeCases[] = {
    { "png_100000_square", [] { return pngClaiming(100000, 100000); }, "100000x100000" },
    { "png_side_over_16384", [] { return pngClaiming(16385, 1); }, "16385x1" },
    { "png_pixels_over_256_mib", [] { return pngClaiming(9000, 9000); }, "9000x9000" },
    { "jpeg_60000_square", [] { return jpegClaiming(60000, 60000); }, "60000x60000" },
    { "tiff_60000_square", [] { return tiffClaiming(60000, 60000); }, "60000x60000" },
};

class OversizeHeaderTest : public testing::TestWithParam<OversizeCase> {};

// The refusal must come from the header's claim (TooLarge naming the claimed
// size), not from a failed allocation or a decoder error.
TEST_P(OversizeHeaderTest, IsRefusedFromTheHeaderAlone)
{
    const auto result = decodeImage(GetParam().bytes());

    ASSERT_TRUE(result.isError());
    EXPECT_TRUE(hasCode(result.error(), ImageErrorCode::TooLarge)) << result.error().message;
    EXPECT_NE(result.error().message.find(GetParam().claimed), std::string::npos) << result.error().message;
}

INSTANTIATE_TEST_SUITE_P(Cases, OversizeHeaderTest, testing::ValuesIn(kOversizeCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImageDecodingLimitsTest, AdmitsUpToBothBoundsAndNothingEmpty)
{
    const ImageDecodingLimits limits;
    EXPECT_TRUE(limits.admits(8192, 8192));
    EXPECT_TRUE(limits.admits(16384, 4096));
    EXPECT_FALSE(limits.admits(16384, 4097));
    EXPECT_FALSE(limits.admits(16385, 1));
    EXPECT_FALSE(limits.admits(0, 10));
    EXPECT_FALSE(limits.admits(10, -1));
}

TEST(ImageCodecTest, SmallerLimitsRefuseAnImageTheDefaultsAccept)
{
    const QByteArray png = encodedWithQt(gradientImage(16, 4), "png");

    EXPECT_TRUE(decodeImage(png).hasValue());
    const auto bySide = decodeImage(png, ImageDecodingLimits { 8, ImageDecodingLimits::kDefaultMaxPixelBytes });
    ASSERT_TRUE(bySide.isError());
    EXPECT_TRUE(hasCode(bySide.error(), ImageErrorCode::TooLarge));
    const auto byBytes = decodeImage(png, ImageDecodingLimits { 100, 16 * 4 * 4 - 1 });
    ASSERT_TRUE(byBytes.isError());
    EXPECT_TRUE(hasCode(byBytes.error(), ImageErrorCode::TooLarge));
}

TEST(ImageCodecTest, PngRoundTripKeepsEveryPixel)
{
    QImage image = gradientImage(13, 7);
    image.setPixel(3, 3, qRgba(10, 20, 30, 0));
    image.setPixel(4, 3, qRgba(200, 100, 50, 77));

    const auto png = encodePng(image);
    ASSERT_TRUE(png.hasValue()) << png.error().message;
    EXPECT_TRUE(png->startsWith("\x89PNG"));
    const auto decoded = decodeImage(*png, ImageFormat::Png);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;

    ASSERT_EQ(decoded->size(), image.size());
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32);
    const QImage actual = decoded->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            EXPECT_EQ(actual.pixel(x, y), expected.pixel(x, y)) << x << "," << y;
}

TEST(ImageCodecTest, JpegRoundTripKeepsSizeAndApproximateColour)
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 90));

    const auto jpeg = encodeJpeg(image, 60);
    ASSERT_TRUE(jpeg.hasValue()) << jpeg.error().message;
    EXPECT_TRUE(jpeg->startsWith("\xff\xd8"));
    const auto decoded = decodeImage(*jpeg, ImageFormat::Jpeg);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;

    EXPECT_EQ(decoded->size(), image.size());
    const QColor centre = decoded->pixelColor(20, 15);
    EXPECT_NEAR(centre.red(), 200, 6);
    EXPECT_NEAR(centre.green(), 40, 6);
    EXPECT_NEAR(centre.blue(), 90, 6);
}

TEST(ImageCodecTest, JpegQualityChangesTheFileAndIsClamped)
{
    const QImage image = gradientImage(64, 64);

    const auto low = encodeJpeg(image, 5);
    const auto high = encodeJpeg(image, 95);
    const auto overTop = encodeJpeg(image, 250);
    const auto top = encodeJpeg(image, 100);
    ASSERT_TRUE(low.hasValue() && high.hasValue() && overTop.hasValue() && top.hasValue());

    EXPECT_LT(low->size(), high->size());
    EXPECT_EQ(*overTop, *top);
}

TEST(ImageCodecTest, JpegOfTransparentPixelsIsBlackNotTheirHiddenColour)
{
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(qRgba(255, 255, 255, 0));

    const auto jpeg = encodeJpeg(image, 90);
    ASSERT_TRUE(jpeg.hasValue());
    const auto decoded = decodeImage(*jpeg);
    ASSERT_TRUE(decoded.hasValue());

    const QColor pixel = decoded->pixelColor(8, 8);
    EXPECT_LT(pixel.red() + pixel.green() + pixel.blue(), 30);
}

TEST(ImageCodecTest, TiffIsDecodedByContent)
{
    const QByteArray tiff = encodedWithQt(gradientImage(5, 9), "tiff");

    const auto decoded = decodeImage(tiff);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;
    EXPECT_EQ(decoded->size(), QSize(5, 9));
    EXPECT_TRUE(decodeImage(tiff, ImageFormat::Tiff).hasValue());
}

TEST(ImageCodecTest, EncodingANullImageFails)
{
    const auto png = encodePng(QImage());
    const auto jpeg = encodeJpeg(QImage(), 60);
    ASSERT_TRUE(png.isError());
    ASSERT_TRUE(jpeg.isError());
    EXPECT_TRUE(hasCode(png.error(), ImageErrorCode::EncodingFailed));
    EXPECT_TRUE(hasCode(jpeg.error(), ImageErrorCode::EncodingFailed));
}

struct UnreadableCase {
    const char* name;
    std::function<Result<QImage>()> decode;
};

void PrintTo(const UnreadableCase& row, std::ostream* out) { *out << row.name; }

const UnreadableCase kUnreadableCases[] = {
    { "empty", [] { return decodeImage(QByteArray()); } },
    { "text", [] { return decodeImage(QByteArray("hello, this is no image at all")); } },
    { "png_signature_only", [] { return decodeImage(QByteArray("\x89PNG\r\n\x1a\n", 8)); } },
    { "truncated_png",
        [] {
            const QByteArray png = encodedWithQt(gradientImage(64, 64), "png");
            return decodeImage(png.left(png.size() / 2));
        } },
    // Qt reads BMP and GIF, but they are not formats Tolvan accepts.
    { "bmp_not_accepted", [] { return decodeImage(encodedWithQt(gradientImage(4, 4), "bmp")); } },
    { "png_asked_as_jpeg", [] { return decodeImage(encodedWithQt(gradientImage(4, 4), "png"), ImageFormat::Jpeg); } },
    { "jpeg_asked_as_png", [] { return decodeImage(encodedWithQt(gradientImage(4, 4), "jpeg"), ImageFormat::Png); } },
    { "missing_file", [] { return decodeImageFile(QStringLiteral("/nonexistent/tolvan/image.png")); } },
};

class UnreadableImageTest : public testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableImageTest, IsUnreadable)
{
    const auto result = GetParam().decode();

    ASSERT_TRUE(result.isError());
    EXPECT_TRUE(hasCode(result.error(), ImageErrorCode::Unreadable)) << result.error().message;
}

INSTANTIATE_TEST_SUITE_P(Cases, UnreadableImageTest, testing::ValuesIn(kUnreadableCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(ImageCodecTest, FileIsDecodedByContentWithItsLimits)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name says JPEG; the content is PNG and wins.
    const QString path = dir.filePath(QStringLiteral("picture.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encodedWithQt(gradientImage(6, 3), "png"));
    file.close();

    const auto decoded = decodeImageFile(path);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;
    EXPECT_EQ(decoded->size(), QSize(6, 3));

    const auto refused = decodeImageFile(path, ImageDecodingLimits { 4, ImageDecodingLimits::kDefaultMaxPixelBytes });
    ASSERT_TRUE(refused.isError());
    EXPECT_TRUE(hasCode(refused.error(), ImageErrorCode::TooLarge));
}

} // namespace
} // namespace Platform

namespace Platform {
namespace {

QByteArray progressiveJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    EXPECT_TRUE(writer.write(image));
    return bytes;
}

// The stream with its last scan (the final refinement) written again until
// it has `scans` scans: every scan is well formed, and a decoder that takes
// them all passes over the whole image once per scan.
QByteArray withScans(const QByteArray& jpeg, int scans)
{
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    const int present = int(jpeg.count(QByteArray("\xff\xda", 2)));
    QByteArray result = jpeg.left(end);
    for (int i = present; i < scans; ++i)
        result += jpeg.mid(lastScan, end - lastScan);
    return result + QByteArray("\xff\xd9", 2);
}

TEST(JpegScanLimitTest, RealProgressiveJpegIsRead)
{
    const QByteArray jpeg = progressiveJpeg(gradientImage(64, 48));
    const Result<QImage> decoded = decodeImage(jpeg, ImageFormat::Jpeg);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;
    EXPECT_EQ(decoded->size(), QSize(64, 48));
    // Within the limit, more scans are still read.
    EXPECT_TRUE(decodeImage(withScans(jpeg, 100)).hasValue());
}

TEST(JpegScanLimitTest, ThousandsOfScansAreRefusedBeforeDecoding)
{
    const QByteArray jpeg = withScans(progressiveJpeg(gradientImage(64, 48)), 10'000);
    for (const Result<QImage>& decoded : { decodeImage(jpeg), decodeImage(jpeg, ImageFormat::Jpeg) }) {
        ASSERT_TRUE(decoded.isError());
        EXPECT_TRUE(hasCode(decoded.error(), ImageErrorCode::TooLarge)) << decoded.error().message;
    }

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scans.jpg"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(withScans(progressiveJpeg(gradientImage(64, 48)), 101));
    file.close();
    const Result<QImage> fromFile = decodeImageFile(path);
    ASSERT_TRUE(fromFile.isError());
    EXPECT_TRUE(hasCode(fromFile.error(), ImageErrorCode::TooLarge));
}

// Bytes the decoder reads no length after, placed where a count that took
// them for a segment's header would skip the scans behind them.
struct HiddenScansCase {
    const char* name;
    QByteArray afterFrameHeader; // segments placed just after SOF2
    QByteArray cover; // written before the repeated scans
    bool isCoverLengthOfTheRepeats; // the cover ends in a length that spans them
    friend void PrintTo(const HiddenScansCase& row, std::ostream* out) { *out << row.name; }
};

const HiddenScansCase kHiddenScansCases[] = {
    // After an empty comment, the decoder passes over 0xff 0x00 as garbage.
    { "stuffed_zero_between_segments", {}, QByteArrayLiteral("\xff\xfe\x00\x02\xff\x00"), true },
    // With a restart interval, the decoder passes over an unknown marker
    // it meets inside a scan and looks for the next one.
    { "unknown_marker_met_at_a_restart", QByteArrayLiteral("\xff\xdd\x00\x04\x00\x01"), QByteArrayLiteral("\xff\x05"),
        true },
    // The decoder reads on right after the length of a comment too short
    // to cover itself.
    { "comment_too_short_for_its_length", {}, QByteArrayLiteral("\xff\xfe\x00\x00"), false },
};

// A real progressive stream of `scans` scans: its last scan is repeated
// behind the row's cover.
QByteArray withHiddenScans(const HiddenScansCase& row, int scans)
{
    QByteArray jpeg = progressiveJpeg(gradientImage(64, 48));
    const qsizetype frame = jpeg.indexOf(QByteArray("\xff\xc2", 2));
    jpeg.insert(frame + 2 + qFromBigEndian<quint16>(jpeg.constData() + frame + 2), row.afterFrameHeader);
    const qsizetype lastScan = jpeg.lastIndexOf(QByteArray("\xff\xda", 2));
    const qsizetype end = jpeg.lastIndexOf(QByteArray("\xff\xd9", 2));
    QByteArray repeats;
    for (int i = int(jpeg.count(QByteArray("\xff\xda", 2))); i < scans; ++i)
        repeats += jpeg.mid(lastScan, end - lastScan);
    QByteArray cover = row.cover;
    if (row.isCoverLengthOfTheRepeats) {
        // Zeros before the first repeat, which the decoder passes over,
        // keep 0xff (a marker to the decoder) out of the length.
        quint16 length = quint16(repeats.size() + 2);
        while ((length >> 8) == 0xff || (length & 0xff) == 0xff) {
            repeats.prepend('\0');
            ++length;
        }
        cover += char(length >> 8);
        cover += char(length & 0xff);
    }
    return jpeg.left(end) + cover + repeats + QByteArray("\xff\xd9", 2);
}

class HiddenJpegScansTest : public testing::TestWithParam<HiddenScansCase> {};

TEST_P(HiddenJpegScansTest, AreCountedAsTheDecoderReadsThem)
{
    // The cover alone is no reason to refuse: at the limit the stream is read.
    const Result<QImage> atTheLimit = decodeImage(withHiddenScans(GetParam(), 100));
    ASSERT_TRUE(atTheLimit.hasValue()) << atTheLimit.error().message;
    EXPECT_EQ(atTheLimit->size(), QSize(64, 48));

    const Result<QImage> pastTheLimit = decodeImage(withHiddenScans(GetParam(), 101));
    ASSERT_TRUE(pastTheLimit.isError());
    EXPECT_TRUE(hasCode(pastTheLimit.error(), ImageErrorCode::TooLarge)) << pastTheLimit.error().message;
}

INSTANTIATE_TEST_SUITE_P(Cases, HiddenJpegScansTest, testing::ValuesIn(kHiddenScansCases),
    [](const auto& row) { return std::string(row.param.name); });

// Qt's own allocation limit (128 MiB in some builds) is below the layer's
// 256 MiB of pixels: a 45-megapixel photo (180 MB of pixels) must still
// be read.
TEST(ImageCodecTest, FortyFiveMegapixelPhotoIsRead)
{
    QImage photo(8660, 5200, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    const Result<QByteArray> jpeg = encodeJpeg(photo, 50);
    ASSERT_TRUE(jpeg.hasValue());
    photo = QImage();

    const Result<QImage> decoded = decodeImage(*jpeg);
    ASSERT_TRUE(decoded.hasValue()) << decoded.error().message;
    EXPECT_EQ(decoded->size(), QSize(8660, 5200));
    // The layer's own bound still holds.
    EXPECT_TRUE(decodeImage(*jpeg, ImageDecodingLimits { 8192, ImageDecodingLimits::kDefaultMaxPixelBytes }).isError());
}

} // namespace
} // namespace Platform
