#include <TolvanLocalization/Localized.h>
#include <TolvanCore/ImageSnippet.h>

#include <TolvanCore/ImageProcessing.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/ImageCodec.h>

#include <QRegularExpression>

namespace TolvanCore {

namespace {

const char* const kImageTypes[] = { "public.png", "public.jpeg", "public.tiff", "com.apple.icns" };

// Whether any pixel lets what lies beneath show through: such a picture's
// preview keeps its alpha, which JPEG would turn black.
bool hasTransparentPixels(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return false;
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) < 255)
                return true;
        }
    }
    return false;
}

QSizeF pointSize(const QImage& image)
{
    const qreal ratio = image.devicePixelRatio() > 0 ? image.devicePixelRatio() : 1.0;
    return QSizeF(image.width() / ratio, image.height() / ratio);
}

} // namespace

QString sizeToText(QSizeF size)
{
    return QStringLiteral("{%1, %2}").arg(QString::number(size.width(), 'g', 17), QString::number(size.height(), 'g', 17));
}

QSizeF sizeFromText(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\{\s*([-+0-9.eE]+)\s*,\s*([-+0-9.eE]+)\s*\}\s*$)"));
    const auto match = pattern.match(text);
    if (!match.hasMatch())
        return QSizeF(0, 0);
    bool widthOk = false;
    bool heightOk = false;
    const double width = match.captured(1).toDouble(&widthOk);
    const double height = match.captured(2).toDouble(&heightOk);
    if (!widthOk || !heightOk)
        return QSizeF(0, 0);
    return QSizeF(width, height);
}

QSizeF ImageSnippet::imageSize() const { return sizeFromText(stringValue("imageSize").value_or(QString())); }
void ImageSnippet::setImageSize(QSizeF size) { setValue("imageSize", sizeToText(size)); }

QImage ImageSnippet::preview() const
{
    if (auto image = Platform::decodeImage(bytesValue("preview").value_or(QByteArray())))
        return *image;
    Model::recordNonFatal("Failed to get ImageItem.preview");
    return QImage();
}

void ImageSnippet::setPreview(const QImage& image)
{
    auto png = pngData(image);
    setValue("preview", png ? Platform::Value(*png) : Platform::Value());
}

std::vector<PasteboardItem> ImageSnippet::plainTextPasteboardItems() const { return pasteboardItems(); }

std::vector<QVariant> ImageSnippet::sharingItems() const
{
    std::vector<QVariant> result;
    for (const PasteboardItem& item : pasteboardItems()) {
        if (auto image = item.image())
            result.emplace_back(*image);
    }
    return result;
}

QString ImageSnippet::defaultTitle() const
{
    return Localized::General::image();
}

std::optional<QByteArray> ImageSnippet::imageData(const PasteboardItem& item)
{
    for (const char* type : kImageTypes) {
        if (auto bytes = item.data(QString::fromUtf8(type)))
            return bytes;
    }
    return std::nullopt;
}

std::optional<QString> ImageSnippet::checksum(const std::vector<PasteboardItem>& items)
{
    if (items.empty())
        return std::nullopt;
    auto bytes = imageData(items.front());
    if (!bytes)
        return std::nullopt;
    return Model::hashText(*bytes);
}

std::optional<ImageSnippet::Facts> ImageSnippet::measure(const std::vector<PasteboardItem>& items)
{
    std::optional<QImage> first;
    for (const PasteboardItem& item : items) {
        if ((first = item.image()))
            break;
    }
    std::optional<QImage> fitted = first ? resizedToFit(*first, kMaxPreviewSize) : std::nullopt;
    std::optional<QByteArray> preview;
    if (fitted)
        preview = hasTransparentPixels(*fitted) ? pngData(*fitted) : jpegData(*fitted, 0.6);
    if (!preview)
        return std::nullopt;
    return Facts { pointSize(*first), std::move(*preview) };
}

ImageSnippet* ImageSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    const std::optional<Facts> facts = measure(items);
    if (!facts) {
        Model::logError("ImageSnippet", "Error generating preview");
        return nullptr;
    }
    const std::optional<SnippetContent> content = contentFor<ImageSnippet>(items);
    return content ? make(*content, *facts, context) : nullptr;
}

ImageSnippet* ImageSnippet::make(const SnippetContent& content, const Facts& facts, Platform::ManagedObjectContext& context)
{
    // The checksum comes from the first item only and the images from any,
    // and the store may fail to name the device: neither may stop the
    // process, so this is logged, not fatal.
    auto* item = makeBase<ImageSnippet>(content, context);
    if (!item) {
        Model::logError("ImageSnippet", "Unexpected snippet type");
        return nullptr;
    }
    item->setImageSize(facts.imageSize);
    item->setPrimitiveValue("preview", facts.preview);
    return item;
}

const std::set<std::string>& ImageSnippet::syncedPropertyKeys() const
{
    static const std::set<std::string> keys = [] {
        auto all = snippetSyncedPropertyKeys();
        all.insert({ "imageSize", "preview" });
        return all;
    }();
    return keys;
}

} // namespace TolvanCore
