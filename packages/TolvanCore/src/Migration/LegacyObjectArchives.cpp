/*
 * Converts images and colours to and from keyed archive objects, and wraps both directions as
 * codecs that a model attribute can carry. Reading goes through objectValues, which unpacks the
 * root and checks its class, then through decodeColor or decodeImage, which pick out the values.
 * Failures travel back as error results at each step, so a damaged archive does not stop the
 * program. makeCodec hides the concrete type behind TransformedValue and checks it again when
 * encoding.
 */
#include "Migration/LegacyObjectArchives.h"

#include <Platform/ArchiveError.h>
#include <Platform/Archiving.h>
#include <Platform/ImageCodec.h>

#include <cmath>

namespace TolvanCore::Migration {

namespace {

using Platform::ArchiveErrorCode;
using Platform::ArchiveMap;
using Platform::ArchivedObject;
using Platform::Error;
using Platform::KeyedUnarchiver;
using Platform::Result;

// The values of the archived object of `className` at the archive's root.
Result<KeyedUnarchiver> objectValues(const QByteArray& bytes, const char* className)
{
    auto root = Platform::unarchiveRootValue(bytes);
    TOLVAN_TRY(root);
    const ArchivedObject* object = root->asObject();
    // The null test covers a root that is not an object at all, and must come first because the
    // class name is read through the pointer.
    if (!object || object->className != QLatin1String(className))
        return Platform::archiveError(ArchiveErrorCode::TypeMismatch, std::string("not an object of class ") + className);
    return KeyedUnarchiver(object->values);
}

// Accepts 0 and 1 themselves and refuses anything outside, such as 1.2. The finite test is needed
// for NaN, which is neither below 0 nor above 1 and would pass the other two comparisons.
Result<double> component(const KeyedUnarchiver& values, const char* key)
{
    auto value = values.decodeDouble(QString::fromLatin1(key));
    TOLVAN_TRY(value);
    if (!std::isfinite(*value) || *value < 0 || *value > 1)
        return Platform::archiveError(ArchiveErrorCode::TypeMismatch, std::string("colour component out of range: ") + key);
    return *value;
}

// Alpha is read before the colour space is looked at, so an archive without a valid alpha fails
// whatever its space is.
Result<QColor> decodeColor(const QByteArray& bytes)
{
    auto values = objectValues(bytes, kArchivedColorClassName);
    TOLVAN_TRY(values);
    auto space = values->decodeText(QStringLiteral("space"));
    TOLVAN_TRY(space);
    auto alpha = component(*values, "alpha");
    TOLVAN_TRY(alpha);
    if (*space == QLatin1String("rgb")) {
        auto red = component(*values, "red");
        auto green = component(*values, "green");
        auto blue = component(*values, "blue");
        // All three parts have been decoded by now; the first bad one in the order red, green,
        // blue supplies the error.
        for (const auto* part : { &red, &green, &blue })
            TOLVAN_TRY(*part);
        return QColor::fromRgbF(static_cast<float>(*red), static_cast<float>(*green), static_cast<float>(*blue),
            static_cast<float>(*alpha));
    }
    if (*space == QLatin1String("white")) {
        auto white = component(*values, "white");
        TOLVAN_TRY(white);
        // A grey level becomes an RGB colour with three equal parts: white 0.5 gives red, green
        // and blue 0.5.
        const auto level = static_cast<float>(*white);
        return QColor::fromRgbF(level, level, level, static_cast<float>(*alpha));
    }
    return Platform::archiveError(ArchiveErrorCode::TypeMismatch, "a colour without an RGB form");
}

Result<QImage> decodeImage(const QByteArray& bytes)
{
    auto values = objectValues(bytes, kArchivedImageClassName);
    TOLVAN_TRY(values);
    auto representation = values->decodeBytes(QStringLiteral("representation"));
    TOLVAN_TRY(representation);
    return Platform::decodeImage(*representation);
}

// T has to be the type that decode yields and encode takes. Both functions are captured by value,
// so the codec stays usable after this call has returned.
template<typename T, typename Decode, typename Encode>
std::shared_ptr<const Platform::TransformableCodec> makeCodec(Decode decode, Encode encode)
{
    auto codec = std::make_shared<Platform::TransformableCodec>();
    codec->encode = [encode](const Platform::TransformedValue& value) -> Result<QByteArray> {
        // The value arrives without a static type; a null pointer here means it holds something
        // other than T.
        const T* object = value.as<T>();
        if (!object)
            return Platform::archiveError(ArchiveErrorCode::TypeMismatch, "a value of another type");
        return encode(*object);
    };
    codec->decode = [decode](const QByteArray& bytes) -> Result<Platform::TransformedValue> {
        auto object = decode(bytes);
        TOLVAN_TRY(object);
        return Platform::TransformedValue(std::move(*object));
    };
    return codec;
}

} // namespace

Result<QByteArray> archiveImage(const QImage& image)
{
    auto png = Platform::encodePng(image);
    TOLVAN_TRY(png);
    return Platform::archiveRootValue(ArchivedObject { QString::fromLatin1(kArchivedImageClassName),
        ArchiveMap { { QStringLiteral("representation"), std::move(*png) } } });
}

// Converted to RGB first because the archive names its space as "rgb". A colour read from a
// "white" archive is therefore written back in the other form.
Result<QByteArray> archiveColor(const QColor& color)
{
    const QColor rgb = color.toRgb();
    return Platform::archiveRootValue(ArchivedObject { QString::fromLatin1(kArchivedColorClassName),
        ArchiveMap {
            { QStringLiteral("space"), "rgb" },
            { QStringLiteral("red"), rgb.redF() },
            { QStringLiteral("green"), rgb.greenF() },
            { QStringLiteral("blue"), rgb.blueF() },
            { QStringLiteral("alpha"), rgb.alphaF() },
        } });
}

std::shared_ptr<const Platform::TransformableCodec> archivedImageCodec()
{
    // Built on the first call, which the language makes thread-safe for a local static, and shared
    // by the attributes that use it.
    static const auto codec = makeCodec<QImage>(decodeImage, archiveImage);
    return codec;
}

std::shared_ptr<const Platform::TransformableCodec> archivedColorCodec()
{
    static const auto codec = makeCodec<QColor>(decodeColor, archiveColor);
    return codec;
}

} // namespace TolvanCore::Migration
