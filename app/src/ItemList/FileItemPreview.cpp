#include <TolvanApp/ItemList/FileItemPreview.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>

#include <Platform/DispatchQueue.h>
#include <Platform/ImageCodec.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Workspace.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Tolvan {

namespace {

constexpr int kIconPixels = 128;
constexpr int kIconPoints = 64;
constexpr int kMargin = 16;
// A picture file larger than this is shown by its icon: the decoder would
// refuse most of them anyway, and reading it would hold the queue.
constexpr std::int64_t kLargestImageFileBytes = std::int64_t { 64 } * 1024 * 1024;

QString specialFileType(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("inode/directory");
    if (S_ISFIFO(mode))
        return QStringLiteral("inode/fifo");
    if (S_ISCHR(mode))
        return QStringLiteral("inode/chardevice");
    if (S_ISBLK(mode))
        return QStringLiteral("inode/blockdevice");
    if (S_ISSOCK(mode))
        return QStringLiteral("inode/socket");
    return QStringLiteral("application/octet-stream");
}

void describeType(FilePreviewContent& content, const QMimeType& type)
{
    content.mimeTypeName = type.name();
    content.typeDescription = type.comment();
}

// Reads up to `limit` bytes of an open file.
QByteArray readPrefix(int descriptor, std::int64_t limit)
{
    QByteArray bytes;
    bytes.resize(static_cast<qsizetype>(limit));
    qsizetype filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::read(descriptor, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got <= 0)
            break;
        filled += got;
    }
    bytes.truncate(filled);
    return bytes;
}

// The valid UTF-8 start of `bytes`: a character cut by the 64 KiB limit is
// dropped, any other invalid byte means the file is not text.
std::optional<QString> utf8Text(const QByteArray& bytes, bool isWhole)
{
    if (bytes.contains('\0'))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (!decoder.hasError())
        return text;
    if (isWhole)
        return std::nullopt;
    // Up to three trailing bytes may be a character cut in two.
    for (int cut = 1; cut <= 3 && cut < bytes.size(); ++cut) {
        QStringDecoder shorter(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        text = shorter.decode(bytes.left(bytes.size() - cut));
        if (!shorter.hasError())
            return text;
    }
    return std::nullopt;
}

// Enough of a file's start for its MIME type's magic.
constexpr std::int64_t kSniffBytes = 16 * 1024;

enum class Depth { description, content };

FilePreviewContent load(const QString& path, Depth depth)
{
    FilePreviewContent content;
    content.name = QFileInfo(path).fileName();
    const QByteArray native = QFile::encodeName(path);
    QMimeDatabase types;
    struct stat status {};
    if (path.isEmpty() || ::stat(native.constData(), &status) != 0) {
        // Gone or out of reach: the name still says what it was.
        if (!path.isEmpty())
            describeType(content, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
        return content;
    }
    content.exists = true;
    if (!S_ISREG(status.st_mode)) {
        describeType(content, types.mimeTypeForName(specialFileType(status.st_mode)));
        return content;
    }
    // Opened without blocking, and checked again on the opened file: the
    // path may have been swapped for a FIFO since the stat.
    const int descriptor = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        describeType(content, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
        return content;
    }
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(descriptor);
        describeType(content, types.mimeTypeForName(specialFileType(opened.st_mode)));
        return content;
    }
    content.size = opened.st_size;
    const QByteArray head
        = readPrefix(descriptor, depth == Depth::content ? FilePreviewContent::kLargestTextBytes : kSniffBytes);
    const QMimeType type = types.mimeTypeForFileNameAndData(path, head);
    describeType(content, type);
    if (depth == Depth::description) {
        ::close(descriptor);
        return content;
    }

    if (type.name().startsWith(QStringLiteral("image/")) && opened.st_size <= kLargestImageFileBytes) {
        QByteArray bytes = head + readPrefix(descriptor, kLargestImageFileBytes - head.size());
        if (Platform::Result<QImage> image = Platform::decodeImage(bytes)) {
            content.kind = FilePreviewContent::Kind::Image;
            content.image = std::move(*image);
        }
    } else if (type.inherits(QStringLiteral("text/plain")) || !head.isEmpty()) {
        const bool isWhole = opened.st_size <= head.size();
        if (std::optional<QString> text = utf8Text(head, isWhole)) {
            content.kind = FilePreviewContent::Kind::Text;
            content.text = std::move(*text);
        }
    }
    ::close(descriptor);
    return content;
}

} // namespace

FilePreviewContent loadFilePreview(const QString& path) { return load(path, Depth::content); }

FilePreviewContent describeFile(const QString& path) { return load(path, Depth::description); }

QString fileDetails(const FilePreviewContent& content)
{
    QStringList details { content.typeDescription };
    if (content.size)
        details.append(QLocale().formattedDataSize(*content.size));
    details.removeAll(QString());
    return details.join(QStringLiteral(" — "));
}

FileItemPreview::FileItemPreview(const std::optional<QString>& path, const ItemPreviewServices& services,
    QWidget* parent)
    : ItemPreview(parent)
    , m_details(new QLabel(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setObjectName(QStringLiteral("filePreview"));
    setFocusPolicy(Qt::NoFocus);
    setPopoverBackgroundColor(QColor(Qt::transparent));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin + kIconPoints + 8, kMargin, kMargin);
    m_details->setTextFormat(Qt::PlainText);
    m_details->setFont(TolvanUI::Fonts::subheadline());
    m_details->setWordWrap(true);
    layout->addWidget(m_details);
    layout->addStretch();
    if (!path)
        return;
    m_name = QFileInfo(*path).fileName();
    if (services.workspace) {
        // The type's icon by the name alone: the file itself is read only
        // on the queue.
        const QString guessed = QMimeDatabase().mimeTypeForFile(*path, QMimeDatabase::MatchExtension).name();
        if (Platform::Result<QImage> icon = services.workspace->mimeTypeIcon(guessed, QSize(kIconPixels, kIconPixels)))
            m_icon = *icon;
    }
    if (!services.fileQueue)
        return;
    services.fileQueue->async([guard = QPointer(this), path = *path, services] {
        FilePreviewContent loaded = loadFilePreview(path);
        Platform::DispatchQueue::main().async([guard, loaded = std::move(loaded), services]() mutable {
            if (auto* self = guard.data())
                self->show(std::move(loaded), services);
        });
    });
}

QString FileItemPreview::name() const { return m_name; }

void FileItemPreview::show(FilePreviewContent content, const ItemPreviewServices& services)
{
    if (services.workspace && !content.mimeTypeName.isEmpty()) {
        if (Platform::Result<QImage> icon
            = services.workspace->mimeTypeIcon(content.mimeTypeName, QSize(kIconPixels, kIconPixels)))
            m_icon = *icon;
    }
    m_details->setText(fileDetails(content));
    if (content.kind == FilePreviewContent::Kind::Text) {
        auto* text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setFocusPolicy(Qt::NoFocus);
        text->setPlainText(content.text);
        static_cast<QVBoxLayout*>(layout())->insertWidget(1, text, 1);
        m_body = text;
    }
    // A picture fills the view.
    m_details->setVisible(content.kind != FilePreviewContent::Kind::Image);
    m_content = std::move(content);
    update();
}

void FileItemPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_content && m_content->kind == FilePreviewContent::Kind::Image) {
        const QRectF area = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
        const QSizeF fitted = QSizeF(m_content->image.size()).scaled(area.size(), Qt::KeepAspectRatio);
        painter.drawImage(QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
            m_content->image);
        return;
    }
    if (!m_icon.isNull())
        painter.drawImage(QRectF(kMargin, kMargin, kIconPoints, kIconPoints), m_icon);
    painter.setPen(TolvanUI::Palette::primaryContent().resolved());
    painter.setFont(TolvanUI::Fonts::headline());
    const QRectF nameArea(kMargin + kIconPoints + 12, kMargin, width() - 2 * kMargin - kIconPoints - 12, kIconPoints);
    painter.drawText(nameArea, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWrapAnywhere, m_name);
}

} // namespace Tolvan
