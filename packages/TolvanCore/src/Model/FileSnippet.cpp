#include <TolvanLocalization/Localized.h>
#include <TolvanCore/FileSnippet.h>

#include <TolvanCore/ImageProcessing.h>

#include "Model/ModelSupport.h"

#include <TolvanLocalization/LocalizedString.h>

#include <Platform/ImageCodec.h>
#include <Platform/RegularFile.h>
#include <Platform/WorkspaceImpl.h>

#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QSet>
#include <QStringDecoder>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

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

// Enough of a file's start for its MIME type's magic.
constexpr std::int64_t kSniffBytes = 16 * 1024;

qint64 saturatingAdd(qint64 total, qint64 amount)
{
    return amount > std::numeric_limits<qint64>::max() - total ? std::numeric_limits<qint64>::max() : total + amount;
}

// What one path measured as; absent size: not known (yet).
struct PathFacts {
    std::optional<qint64> size;
};

// The measuring's state, shared by the waiting caller and the worker, which
// may outlive the caller when a file system holds it.
struct Measuring {
    std::mutex mutex;
    std::condition_variable changed;
    QHash<QString, PathFacts> facts;
    std::optional<QImage> thumbnail;
    std::optional<QString> mimeTypeName;
    bool isDone { false };
};

// The size of one path within what is left of the walk budget.
std::optional<qint64> sizeOf(const QString& path, const Platform::Workspace& workspace,
    std::chrono::steady_clock::time_point deadline, std::int64_t& entriesLeft)
{
    auto kind = workspace.fileKind(path);
    // Nothing there, or nothing the system will say: it adds nothing.
    if (!kind || *kind == Platform::FileKind::Missing)
        return 0;
    if (*kind == Platform::FileKind::Directory) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        Platform::DirectoryWalkLimits limits;
        limits.maxEntries = std::max<std::int64_t>(entriesLeft, 0);
        limits.maxDuration = std::max(left, std::chrono::milliseconds(0));
        auto walked = workspace.directorySize(path, limits);
        if (!walked)
            return 0;
        entriesLeft -= walked->entryCount;
        if (walked->isCutShort)
            return std::nullopt;
        return walked->bytes;
    }
    auto size = workspace.fileSize(path);
    return size ? *size : 0;
}

// The picture of one file: decoded when it is an image small enough, else
// the name of its MIME type, found from its name and first bytes (its
// status for anything but a regular file, which is never opened).
void pictureOf(const QString& path, const Platform::Workspace& workspace, Measuring& measuring)
{
    const QMimeDatabase database;
    auto kind = workspace.fileKind(path);
    QString mimeTypeName;
    std::optional<QImage> picture;
    if (kind && *kind == Platform::FileKind::Directory) {
        mimeTypeName = QStringLiteral("inode/directory");
    } else if (auto head = Platform::readRegularFileHead(path, kSniffBytes)) {
        const QMimeType type = database.mimeTypeForFileNameAndData(path, head->bytes);
        mimeTypeName = type.name();
        if (type.name().startsWith(QStringLiteral("image/")) && head->size <= FileSnippet::kMaxThumbnailSourceBytes) {
            auto whole = head->isWhole() ? std::move(head) : Platform::readRegularFileHead(path, FileSnippet::kMaxThumbnailSourceBytes);
            if (whole && whole->isWhole()) {
                if (auto image = Platform::decodeImage(whole->bytes))
                    picture = resizedToFit(*image, QSizeF(FileSnippet::kThumbnailSide, FileSnippet::kThumbnailSide));
            }
        }
    } else {
        // Not opened: a pipe, a device, a socket, or nothing readable there.
        mimeTypeName = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
    }
    const std::lock_guard lock(measuring.mutex);
    measuring.thumbnail = std::move(picture);
    measuring.mimeTypeName = mimeTypeName;
}

} // namespace

std::optional<QString> FileSnippet::path() const { return stringValue("path"); }
void FileSnippet::setPath(const std::optional<QString>& path) { setValue("path", path ? Platform::Value(*path) : Platform::Value()); }
qint64 FileSnippet::numberOfFiles() const { return integerValue("numberOfFiles").value_or(0); }
void FileSnippet::setNumberOfFiles(qint64 count) { setValue("numberOfFiles", count); }
qint64 FileSnippet::totalSize() const { return integerValue("totalSize").value_or(0); }
bool FileSnippet::isTotalSizeKnown() const { return integerValue("totalSize").has_value(); }
void FileSnippet::setTotalSize(std::optional<qint64> bytes)
{
    setValue("totalSize", bytes ? Platform::Value(*bytes) : Platform::Value());
}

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

std::shared_ptr<const Platform::Workspace> FileSnippet::systemWorkspace()
{
    // Never destroyed: a worker left behind on a stalled mount may still
    // use it while the process exits.
    static const auto* workspace = new std::shared_ptr<const Platform::Workspace>(std::make_shared<Platform::WorkspaceImpl>());
    return *workspace;
}

FileSnippet* FileSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context)
{
    return make(items, context, *systemWorkspace());
}

FileSnippet* FileSnippet::make(const std::vector<PasteboardItem>& items, Platform::ManagedObjectContext& context,
    const Platform::Workspace& workspace)
{
    const std::vector<QUrl> urls = fileURLs(items);
    if (urls.empty())
        return nullptr;
    const std::optional<SnippetContent> content = contentFor<FileSnippet>(items);
    if (!content)
        return nullptr;
    // The caller keeps the workspace; see measure.
    const std::shared_ptr<const Platform::Workspace> borrowed(std::shared_ptr<void>(), &workspace);
    return make(*content, measure(urls, borrowed), context, workspace);
}

FileSnippet* FileSnippet::make(const SnippetContent& content, const Facts& facts, Platform::ManagedObjectContext& context,
    const Platform::Workspace& workspace)
{
    // Checked before the base factory so that content without files inserts
    // nothing at all (no content record or device left behind).
    if (facts.numberOfFiles == 0)
        return nullptr;
    auto* item = makeBase<FileSnippet>(content, context);
    if (!item) {
        Model::logError("FileSnippet", "Unexpected snippet type");
        return nullptr;
    }
    if (facts.path) {
        item->setPath(facts.path);
        std::optional<QImage> picture = facts.thumbnail;
        if (!picture && facts.mimeTypeName) {
            if (auto icon = workspace.mimeTypeIcon(*facts.mimeTypeName, QSize(kIconSide, kIconSide)))
                picture = *icon;
        }
        item->setPreview(picture);
    }
    item->setNumberOfFiles(facts.numberOfFiles);
    item->setTotalSize(facts.totalSize);
    return item;
}

FileSnippet::Facts FileSnippet::measure(const std::vector<QUrl>& urls, std::shared_ptr<const Platform::Workspace> workspace,
    const MeasureLimits& limits)
{
    Facts facts;
    facts.numberOfFiles = static_cast<qint64>(urls.size());
    if (urls.empty())
        return facts;
    const auto deadline = std::chrono::steady_clock::now() + limits.maxDuration;
    // The path of each URL; each path is measured once, in the order named.
    QStringList urlPaths;
    urlPaths.reserve(static_cast<qsizetype>(urls.size()));
    for (const QUrl& url : urls)
        urlPaths.push_back(pathOf(url));
    QStringList paths;
    QSet<QString> seen;
    for (const QString& path : urlPaths) {
        if (!seen.contains(path)) {
            seen.insert(path);
            paths.push_back(path);
        }
    }
    if (urls.size() == 1)
        facts.path = paths.front();

    auto measuring = std::make_shared<Measuring>();
    const bool wantsPicture = urls.size() == 1;
    std::thread([measuring, workspace = std::move(workspace), paths, deadline, entries = limits.maxWalkEntries,
                    wantsPicture]() mutable {
        std::int64_t entriesLeft = entries;
        for (const QString& path : paths) {
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            const std::optional<qint64> size = sizeOf(path, *workspace, deadline, entriesLeft);
            const std::lock_guard lock(measuring->mutex);
            measuring->facts.insert(path, PathFacts { size });
        }
        if (wantsPicture && std::chrono::steady_clock::now() < deadline)
            pictureOf(paths.front(), *workspace, *measuring);
        const std::lock_guard lock(measuring->mutex);
        measuring->isDone = true;
        measuring->changed.notify_all();
    }).detach();

    std::unique_lock lock(measuring->mutex);
    measuring->changed.wait_until(lock, deadline, [&] { return measuring->isDone; });
    qint64 total = 0;
    bool isKnown = true;
    for (const QString& path : urlPaths) {
        const auto found = measuring->facts.constFind(path);
        if (found == measuring->facts.cend() || !found->size) {
            isKnown = false;
            break;
        }
        total = saturatingAdd(total, *found->size);
    }
    if (isKnown)
        facts.totalSize = total;
    facts.thumbnail = measuring->thumbnail;
    facts.mimeTypeName = measuring->mimeTypeName;
    return facts;
}

std::optional<QImage> FileSnippet::thumbnail(const QUrl& url, const Platform::Workspace& workspace)
{
    const std::shared_ptr<const Platform::Workspace> borrowed(std::shared_ptr<void>(), &workspace);
    const Facts facts = measure({ url }, borrowed);
    if (facts.thumbnail)
        return facts.thumbnail;
    if (!facts.mimeTypeName)
        return std::nullopt;
    auto icon = workspace.mimeTypeIcon(*facts.mimeTypeName, QSize(kIconSide, kIconSide));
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
