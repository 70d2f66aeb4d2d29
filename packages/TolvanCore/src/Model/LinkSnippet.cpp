/*
 * Builds a stored item from pasteboard content that holds a link, and gives back the forms used
 * for showing and sharing it. make() takes the address and the name from the first pasteboard item
 * and fills a new object, whose accessors read and write named values of that object. Pictures are
 * stored as encoded bytes, so a getter decodes anew at each call. displayURL() derives a shortened
 * text from the stored address and leaves out parts of it, so it does not stand in for url().
 */
#include <TolvanLocalization/Localized.h>
#include <TolvanCore/LinkSnippet.h>

#include <TolvanCore/ImageProcessing.h>
#include <TolvanCore/InitialContent.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/ImageCodec.h>

#include <QStringDecoder>

namespace TolvanCore {

namespace {

// Absent bytes and bytes that cannot be decoded both give an empty result, so callers cannot tell
// the two apart.
std::optional<QImage> decodedImage(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return std::nullopt;
    auto image = Platform::decodeImage(*bytes);
    if (!image)
        return std::nullopt;
    return *image;
}

// Strips slashes at both ends and keeps those inside: "//a/b//" has start 2 and end 5, which
// leaves "a/b". For "///" start reaches 3, and the bound on end stops it there, so the result is
// empty.
QString trimmedOfSlashes(QString text)
{
    qsizetype start = 0;
    while (start < text.size() && text[start] == u'/')
        ++start;
    qsizetype end = text.size();
    while (end > start && text[end - 1] == u'/')
        --end;
    return text.mid(start, end - start);
}

} // namespace

std::optional<QUrl> LinkSnippet::url() const { return urlValue("url"); }
void LinkSnippet::setUrl(const QUrl& url) { setValue("url", url); }
std::optional<QString> LinkSnippet::urlName() const { return stringValue("urlName"); }
void LinkSnippet::setUrlName(const std::optional<QString>& name) { setValue("urlName", name ? Platform::Value(*name) : Platform::Value()); }
std::optional<QImage> LinkSnippet::icon() const { return decodedImage(bytesValue("icon")); }

void LinkSnippet::setIcon(const std::optional<QImage>& image)
{
    std::optional<QByteArray> png = image ? pngData(*image) : std::nullopt;
    setValue("icon", png ? Platform::Value(*png) : Platform::Value());
}

std::optional<QImage> LinkSnippet::image() const { return decodedImage(bytesValue("image")); }

void LinkSnippet::setImage(const std::optional<QImage>& image)
{
    // JPEG is lossy, so image() does not return the exact pixels that were set, unlike the PNG
    // used for the icon.
    std::optional<QByteArray> jpeg = image ? jpegData(*image, 0.6) : std::nullopt;
    setValue("image", jpeg ? Platform::Value(*jpeg) : Platform::Value());
}

QString LinkSnippet::displayURL() const
{
    const std::optional<QUrl> stored = url();
    if (!stored || !stored->isValid()) {
        Model::recordNonFatal("Failed to get LinkItem.url");
        return QString();
    }
    QString text = stored->host(QUrl::FullyDecoded).remove(QStringLiteral("www."));
    QString path = stored->path(QUrl::FullyDecoded);
    // "/docs//" becomes "/docs", while a lone "/" stays and is removed by the final trim if
    // nothing follows it.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    text += path;
    const QString scheme = stored->scheme();
    if (!scheme.isEmpty() && !scheme.startsWith(QStringLiteral("http")))
        text = scheme + QStringLiteral("://") + text;
    if (stored->hasQuery() && !InitialContent::isFirstRunLink(*stored))
        text += u'?' + stored->query(QUrl::FullyEncoded);
    return trimmedOfSlashes(text);
}

std::vector<QVariant> LinkSnippet::sharingItems() const
{
    std::vector<QVariant> result;
    for (const PasteboardItem& item : pasteboardItems()) {
        if (auto link = item.url())
            result.emplace_back(*link);
    }
    return result;
}

QString LinkSnippet::defaultTitle() const
{
    return Localized::General::link();
}

std::optional<QString> LinkSnippet::checksum(const std::vector<PasteboardItem>& items)
{
    return Model::firstTextChecksum(items);
}

LinkSnippet* LinkSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    // Checked before makeBase runs, so content without a link adds no object to the context.
    std::optional<QUrl> link = items.empty() ? std::nullopt : items.front().url();
    if (!link) {
        Model::logError("LinkSnippet", "Can't create LinkSnippet: unexpected url");
        return nullptr;
    }
    auto* item = makeBase<LinkSnippet>(items, context);
    if (!item) {
        Model::logError("LinkSnippet", "Unexpected snippet type");
        return nullptr;
    }
    item->setUrl(*link);
    std::optional<QString> name;
    if (auto bytes = items.front().data(QString::fromUtf8(kURLNameType))) {
        // Stateless makes a character cut off at the end of the bytes count as an error instead of
        // waiting for more input.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // decode() returns a lazy result; converting it to QString does the work, so hasError()
        // has to be asked afterwards.
        QString text = decoder.decode(*bytes);
        if (!decoder.hasError())
            name = text.trimmed();
    }
    item->setUrlName(name);
    return item;
}

const std::set<std::string>& LinkSnippet::syncedPropertyKeys() const
{
    static const std::set<std::string> keys = [] {
        // A copy, so the set shared by the other item types is not changed by the insert below.
        auto all = snippetSyncedPropertyKeys();
        all.insert({ "url", "urlName", "icon", "image" });
        return all;
    }();
    return keys;
}

} // namespace TolvanCore
