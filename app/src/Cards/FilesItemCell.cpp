#include <TolvanApp/Cards/FilesItemCell.h>

// ItemCell's inline accessors need the ring's full type.
#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include "StoredPicture.h"

#include <TolvanApp/Cards/MultipleDocumentsArtwork.h>

#include <TolvanCore/FileSnippet.h>
#include <TolvanLocalization/Localized.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

FilesItemCell::FilesItemCell(CardEnvironment environment, QWidget* parent)
    : ItemCell(std::move(environment), parent)
    , m_imageView(new CardImageView)
    , m_pathLabel(new CardTextLabel)
{
    m_imageView->setVerticalAlignment(CardImageView::VerticalAlignment::Bottom);
    Platform::setContentCompressionResistancePriority(*m_pathLabel, Qt::Vertical, 1000);
    m_pathLabel->setMaximumLines(2);
    m_pathLabel->setWrapping(CardTextLabel::Wrapping::Characters);
    m_pathLabel->setTruncation(CardTextLabel::Truncation::Head);
    m_pathLabel->setTextColor(TolvanUI::Palette::secondaryContent());
    m_pathLabel->setCentered(true);
    m_pathLabel->setLabelFont(TolvanUI::Fonts::callout());
    TolvanUI::addSubviews(contentView(), { m_imageView, m_pathLabel }, [this] {
        return contentConstraints([this](const XXLayoutAnchorProvider& content) {
            const XXLayoutAnchorProvider image(m_imageView);
            const XXLayoutAnchorProvider path(m_pathLabel);
            return TolvanUI::LayoutBuilder::buildBlock(image.topAnchor().equalTo(content.topAnchor(), 10),
                image.pinHorizontalEdges(content, 12), path.topAnchor().equalTo(image.bottomAnchor(), 12),
                path.pinHorizontalEdges(content, 12),
                path.centerYAnchor().equalTo(XXLayoutAnchorProvider(&shortcutView()).centerYAnchor()));
        });
    });
}

void FilesItemCell::prepareForReuse()
{
    m_pictureKey.reset();
    m_imageView->setImage(QImage());
    ItemCell::prepareForReuse();
}

void FilesItemCell::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* files = dynamic_cast<TolvanCore::FileSnippet*>(&item);
    if (!files)
        return;
    if (files->numberOfFiles() != 1) {
        m_pictureKey.reset();
        m_imageView->setImage(multipleDocumentsImage(kMultipleDocumentsSide, devicePixelRatioF()));
        m_pathLabel->setText(Localized::General::multipleFiles());
    } else {
        showStoredPicture<FilesItemCell>(**m_cache, *files, "preview", PreviewImageSlot::FilePreview, this,
            &FilesItemCell::m_pictureKey,
            [](FilesItemCell& cell, const QImage& picture) { cell.m_imageView->setImage(picture); });
        const std::optional<QString> path = files->path();
        m_pathLabel->setText(path && !path->isEmpty() ? *path : Localized::General::unknown());
    }
    ItemCell::configure(item, sizeClass, context, quickZorirIndex);
}

} // namespace Tolvan
