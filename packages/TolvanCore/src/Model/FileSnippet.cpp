#include <TolvanLocalization/Localized.h>
#include <TolvanCore/FileSnippet.h>

#include <TolvanCore/ImageProcessing.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/ImageCodec.h>
#include <Platform/WorkspaceImpl.h>

#include <QFileInfo>
#include <QStringDecoder>

namespace TolvanCore {

namespace {

constexpr const char* kFileURLType = "public.file-url";
constexpr const char* kPlainTextType = "public.utf8-plain-text";

std::optional<QString> strictUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

const Platform::Workspace& sharedWorkspace()
{
    static const Platform::WorkspaceImpl workspace;
    return workspace;
}

qint64 sizeOf(const QString& path, const Platform::Workspace& workspace)
{
    auto kind = workspace.fileKind(path);
    if (!kind || *kind == Platform::FileKind::Missing)
        return 0;
    if (*kind == Platform::FileKind::Directory)
        return FileSnippet::directorySize(QUrl::fromLocalFile(path), workspace);
    auto size = workspace.fileSize(path);
    return size ? *size : 0;
}

} // namespace

std::optional<QString> FileSnippet::path() const { return stringValue("path"); }
void FileSnippet::setPath(const std::optional<QString>& path) { setValue("path", path ? Platform::Value(*path) : Platform::Value()); }
qint64 FileSnippet::numberOfFiles() const { return integerValue("numberOfFiles").value_or(0); }
void FileSnippet::setNumberOfFiles(qint64 count) { setValue("numberOfFiles", count); }
qint64 FileSnippet::totalSize() const { return integerValue("totalSize").value_or(0); }
void FileSnippet::setTotalSize(qint64 bytes) { setValue("totalSize", bytes); }

std::optional<QImage> FileSnippet::preview() const
{
    auto bytes = bytesValue("preview");
    if (!bytes)
        return std::nullopt;
    auto image = Platform::decodeImage(*bytes);
    if (!image)
        return std::nullopt;
    return *image;
}

void FileSnippet::setPreview(const std::optional<QImage>& image)
{
    std::optional<QByteArray> png = image ? pngData(*image) : std::nullopt;
    setValue("preview", png ? Platform::Value(*png) : Platform::Value());
}

std::vector<PasteboardItem> FileSnippet::plainTextPasteboardItems() const
{
    std::vector<PasteboardItem> result;
    for (const QUrl& url : fileURLs(pasteboardItems())) {
        PasteboardItem item;
        item.setData(pathOf(url).toUtf8(), QString::fromUtf8(kPlainTextType));
        result.push_back(std::move(item));
    }
    return result;
}

std::vector<QVariant> FileSnippet::sharingItems() const
{
    std::vector<QVariant> result;
    for (const QUrl& url : fileURLs(pasteboardItems()))
        result.emplace_back(url);
    return result;
}

QString FileSnippet::defaultTitle() const
{
    return Localized::dFiles(numberOfFiles());
}

std::vector<QUrl> FileSnippet::fileURLs(const std::vector<PasteboardItem>& items)
{
    std::vector<QUrl> result;
    for (const PasteboardItem& item : items) {
        auto bytes = item.data(QString::fromUtf8(kFileURLType));
        if (!bytes)
            continue;
        auto text = strictUtf8(*bytes);
        if (!text)
            continue;
        QUrl url(*text, QUrl::StrictMode);
        if (!url.isValid() || url.isEmpty())
            continue;
        result.push_back(url);
    }
    return result;
}

QString FileSnippet::pathOf(const QUrl& url)
{
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

std::optional<QString> FileSnippet::checksum(const std::vector<PasteboardItem>& items)
{
    const std::vector<QUrl> urls = fileURLs(items);
    if (urls.empty())
        return Snippet::checksum(items);
    QString text = QStringLiteral("FileSnippet:");
    for (const QUrl& url : urls)
        text += pathOf(url);
    return Model::crc32Checksum(text);
}

FileSnippet* FileSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    return make(items, context, sharedWorkspace());
}

FileSnippet* FileSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context,
    const Platform::Workspace& workspace)
{
    // Checked before the base factory so that content without files inserts
    // nothing at all (no content record or device left behind).
    const std::vector<QUrl> urls = fileURLs(items);
    if (urls.empty())
        return nullptr;
    auto* item = makeBase<FileSnippet>(items, context);
    if (!item) {
        Model::logError("FileSnippet", "Unexpected snippet type");
        return nullptr;
    }
    if (urls.size() == 1) {
        item->setPath(pathOf(urls.front()));
        item->setPreview(thumbnail(urls.front(), workspace));
    }
    item->setNumberOfFiles(static_cast<qint64>(urls.size()));
    qint64 total = 0;
    for (const QUrl& url : urls) {
        const qint64 size = sizeOf(pathOf(url), workspace);
        total = size > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + size;
    }
    item->setTotalSize(total);
    return item;
}

std::optional<QImage> FileSnippet::thumbnail(const QUrl& url, const Platform::Workspace& workspace)
{
    const QString path = pathOf(url);
    // Only our own bounded decoders ever look inside the file; no outside
    // thumbnailer runs on content the user merely copied.
    auto kind = workspace.fileKind(path);
    auto size = workspace.fileSize(path);
    if (kind && *kind == Platform::FileKind::File && size && *size <= kMaxThumbnailSourceBytes) {
        if (auto image = Platform::decodeImageFile(path)) {
            if (auto fitted = resizedToFit(*image, QSizeF(kThumbnailSide, kThumbnailSide)))
                return fitted;
        }
    }
    auto icon = workspace.fileIcon(path, QSize(kIconSide, kIconSide));
    if (!icon)
        return std::nullopt;
    return *icon;
}

qint64 FileSnippet::directorySize(const QUrl& url, const Platform::Workspace& workspace)
{
    auto size = workspace.directorySize(pathOf(url), {});
    return size ? size->bytes : 0;
}

const std::set<std::string>& FileSnippet::syncedPropertyKeys() const
{
    static const std::set<std::string> keys = [] {
        auto all = snippetSyncedPropertyKeys();
        all.insert({ "numberOfFiles", "totalSize", "path", "preview" });
        return all;
    }();
    return keys;
}

} // namespace TolvanCore
