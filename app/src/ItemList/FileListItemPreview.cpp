#include <TolvanApp/ItemList/FileListItemPreview.h>

#include <TolvanApp/Cards/MultipleDocumentsArtwork.h>
#include <TolvanApp/ItemList/FileItemPreview.h>

#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>

#include <Platform/DispatchQueue.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Workspace.h>

#include <QFileInfo>
#include <QFontMetrics>
#include <QListWidget>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace Tolvan {

namespace {

constexpr int kMargin = 16;
constexpr int kArtworkPoints = 64;
constexpr int kHeadingGap = 12;
constexpr int kRowIconPoints = 32;
constexpr int kRowIconPixels = 64;
constexpr int kRowPadding = 6;
constexpr int kDetailsRole = Qt::UserRole;

QFont nameFont() { return TolvanUI::Fonts::body(); }
QFont detailsFont() { return TolvanUI::Fonts::subheadline(); }

// A row: the icon, then the name over the type and size in the secondary
// colour, both cut short with an ellipsis in the middle.
class FileRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    static int rowHeight()
    {
        const int text = QFontMetrics(nameFont()).height() + QFontMetrics(detailsFont()).height();
        return std::max(kRowIconPoints, text) + 2 * kRowPadding;
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), rowHeight());
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect row = option.rect;
        const QImage icon = index.data(Qt::DecorationRole).value<QImage>();
        const QRect iconArea(row.left(), row.top() + (row.height() - kRowIconPoints) / 2, kRowIconPoints, kRowIconPoints);
        if (!icon.isNull())
            painter->drawImage(iconArea, icon);
        const int textLeft = iconArea.right() + 1 + 10;
        const int textWidth = std::max(0, row.right() + 1 - textLeft);
        const QFontMetrics nameMetrics(nameFont());
        const QFontMetrics detailsMetrics(detailsFont());
        const int top = row.top() + (row.height() - nameMetrics.height() - detailsMetrics.height()) / 2;
        painter->setFont(nameFont());
        painter->setPen(TolvanUI::Palette::primaryContent().resolved());
        painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
            nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textWidth));
        painter->setFont(detailsFont());
        painter->setPen(TolvanUI::Palette::secondaryContent().resolved());
        painter->drawText(QRect(textLeft, top + nameMetrics.height(), textWidth, detailsMetrics.height()),
            Qt::AlignLeft | Qt::AlignVCenter,
            detailsMetrics.elidedText(index.data(kDetailsRole).toString(), Qt::ElideMiddle, textWidth));
        painter->restore();
    }
};

QImage typeIcon(const ItemPreviewServices& services, const QString& mimeTypeName)
{
    if (!services.workspace || mimeTypeName.isEmpty())
        return {};
    Platform::Result<QImage> icon = services.workspace->mimeTypeIcon(mimeTypeName, QSize(kRowIconPixels, kRowIconPixels));
    return icon ? *icon : QImage();
}

} // namespace

FileListItemPreview::FileListItemPreview(const QStringList& paths, std::optional<std::int64_t> totalSize,
    const ItemPreviewServices& services, QWidget* parent)
    : ItemPreview(parent)
    , m_paths(paths)
    , m_heading(Localized::dFiles(paths.size()))
    , m_subheading(totalSize ? QLocale().formattedDataSize(*totalSize) : QString())
    , m_list(new QListWidget(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setObjectName(QStringLiteral("fileListPreview"));
    setFocusPolicy(Qt::NoFocus);
    setPopoverBackgroundColor(QColor(Qt::transparent));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kMargin, kMargin + kArtworkPoints + kHeadingGap, kMargin, kMargin);
    layout->addWidget(m_list);

    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setUniformItemSizes(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setItemDelegate(new FileRowDelegate(m_list));
    // The popover's own colour shows through.
    QPalette clear = m_list->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_list->setPalette(clear);
    m_list->viewport()->setAutoFillBackground(false);

    const QMimeDatabase types;
    for (const QString& path : paths) {
        auto* row = new QListWidgetItem(QFileInfo(path).fileName(), m_list);
        row->setToolTip(path);
        // The type by the name alone until the file is described.
        row->setData(Qt::DecorationRole,
            typeIcon(services, types.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name()));
    }
    if (!services.fileQueue)
        return;
    for (qsizetype index = 0; index < paths.size(); ++index) {
        services.fileQueue->async(
            [guard = QPointer(this), isGone = m_isGone, index, path = paths.at(index), services] {
                if (isGone->load())
                    return;
                FilePreviewContent described = describeFile(path);
                Platform::DispatchQueue::main().async([guard, index, described = std::move(described), services] {
                    if (auto* self = guard.data())
                        self->show(index, described, services);
                });
            });
    }
}

FileListItemPreview::~FileListItemPreview() { m_isGone->store(true); }

int FileListItemPreview::naturalHeight() const
{
    const int rows = m_list->count() * FileRowDelegate::rowHeight();
    return kMargin + kArtworkPoints + kHeadingGap + rows + 2 * m_list->frameWidth() + kMargin;
}

std::vector<FileListItemPreview::Row> FileListItemPreview::rows() const
{
    std::vector<Row> rows;
    for (int index = 0; index < m_list->count(); ++index) {
        const QListWidgetItem* row = m_list->item(index);
        rows.push_back({ row->text(), row->data(kDetailsRole).toString(),
            !row->data(Qt::DecorationRole).value<QImage>().isNull() });
    }
    return rows;
}

void FileListItemPreview::show(qsizetype row, const FilePreviewContent& content, const ItemPreviewServices& services)
{
    QListWidgetItem* item = m_list->item(static_cast<int>(row));
    if (!item)
        return;
    if (const QImage icon = typeIcon(services, content.mimeTypeName); !icon.isNull())
        item->setData(Qt::DecorationRole, icon);
    item->setData(kDetailsRole, fileDetails(content));
    ++m_described;
}

void FileListItemPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(kMargin, kMargin, kArtworkPoints, kArtworkPoints),
        multipleDocumentsImage(kArtworkPoints, devicePixelRatioF()));
    const int textLeft = kMargin + kArtworkPoints + 12;
    const int textWidth = std::max(0, width() - textLeft - kMargin);
    const QFontMetrics headingMetrics(TolvanUI::Fonts::headline());
    const QFontMetrics subheadingMetrics(TolvanUI::Fonts::subheadline());
    const int textHeight = headingMetrics.height() + (m_subheading.isEmpty() ? 0 : subheadingMetrics.height());
    const int top = kMargin + (kArtworkPoints - textHeight) / 2;
    painter.setFont(TolvanUI::Fonts::headline());
    painter.setPen(TolvanUI::Palette::primaryContent().resolved());
    painter.drawText(QRect(textLeft, top, textWidth, headingMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter,
        m_heading);
    if (m_subheading.isEmpty())
        return;
    painter.setFont(TolvanUI::Fonts::subheadline());
    painter.setPen(TolvanUI::Palette::secondaryContent().resolved());
    painter.drawText(QRect(textLeft, top + headingMetrics.height(), textWidth, subheadingMetrics.height()),
        Qt::AlignLeft | Qt::AlignVCenter, m_subheading);
}

} // namespace Tolvan
