#include <TolvanApp/Cards/ImageItemCell.h>

// ItemCell's inline accessors need the ring's full type.
#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include "StoredPicture.h"

#include <TolvanCore/ImageSnippet.h>
#include <TolvanUI/AdaptiveScalingImageView.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QPainter>

#include <cmath>
#include <limits>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

Platform::Color cardPopoverFill() { return TolvanUI::Palette::cardBackground().withAlpha(0.8); }

ImageCheckerboardView::ImageCheckerboardView(QWidget* parent)
    : LayerBackedView(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    rebuildTile();
}

void ImageCheckerboardView::rebuildTile()
{
    const qreal ratio = devicePixelRatioF();
    const int pixels = static_cast<int>(std::ceil(kTileSide * ratio));
    QImage tile(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    const QColor faint = TolvanUI::Palette::faintContent().resolved(this);
    const qreal half = pixels / 2.0;
    painter.fillRect(QRectF(0, 0, half, half), faint);
    painter.fillRect(QRectF(half, half, pixels - half, pixels - half), faint);
    painter.end();
    tile.setDevicePixelRatio(ratio);
    m_tile = tile;
    update();
}

void ImageCheckerboardView::resizeEvent(QResizeEvent* event)
{
    LayerBackedView::resizeEvent(event);
    rebuildTile();
}

bool ImageCheckerboardView::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        rebuildTile();
    return LayerBackedView::event(event);
}

void ImageCheckerboardView::setPictureArea(std::function<std::optional<QRectF>()> area)
{
    m_pictureArea = std::move(area);
    update();
}

void ImageCheckerboardView::paintEvent(QPaintEvent* event)
{
    LayerBackedView::paintEvent(event);
    const std::optional<QRectF> picture = m_pictureArea ? m_pictureArea() : std::nullopt;
    QPainter painter(this);
    painter.fillRect(picture ? picture->intersected(QRectF(rect())) : QRectF(rect()), QBrush(m_tile));
}

ImageSizeLabel::ImageSizeLabel(QWidget* parent)
    : ItemCellOverlayView(parent)
    , m_label(new CardTextLabel)
{
    setCornerRadius(4);
    m_label->setCentered(true);
    m_label->setLabelFont(TolvanUI::Fonts::callout());
    m_label->setTextColor(Qt::black);
    TolvanUI::addSubviews(*this, { m_label }, [this] {
        const XXLayoutAnchorProvider overlay(this);
        const XXLayoutAnchorProvider label(m_label);
        return TolvanUI::LayoutBuilder::buildBlock(overlay.heightAnchor().greaterThanOrEqualTo(label.heightAnchor()),
            label.pinHorizontalEdges(overlay, 4), label.centerYAnchor().equalTo(overlay.centerYAnchor()));
    });
}

std::optional<QString> ImageSizeLabel::text() const
{
    return m_label->text().isEmpty() ? std::nullopt : std::optional<QString>(m_label->text());
}

void ImageSizeLabel::setText(const std::optional<QString>& text) { m_label->setText(text.value_or(QString())); }

void ImageSizeLabel::setTextColor(const Platform::Color& color) { m_label->setTextColor(color); }

ImageItemCell::ImageItemCell(CardEnvironment environment, QWidget* parent)
    : ItemCell(std::move(environment), parent)
    , m_checkerboardView(new ImageCheckerboardView)
    , m_imageView(new CardImageView)
    , m_sizeLabel(new ImageSizeLabel)
{
    setPreferredCompactHeaderStyle(HeaderView::CompactStyle::gradient());
    // The image fills the content area when its shape is alike, as the
    // kit's scaling image view does.
    m_imageView->setScaleToFillRatio(TolvanUI::AdaptiveScalingImageView::kDefaultScaleToFillRatio);
    TolvanUI::addSubviews(contentView(), { m_checkerboardView, m_imageView, m_sizeLabel }, [this] {
        return contentConstraints([this](const XXLayoutAnchorProvider& content) {
            const XXLayoutAnchorProvider size(m_sizeLabel);
            const XXLayoutAnchorProvider shortcut(&shortcutView());
            return TolvanUI::LayoutBuilder::buildBlock(XXLayoutAnchorProvider(m_checkerboardView).pinEdges(content),
                XXLayoutAnchorProvider(m_imageView).pinEdges(content),
                size.centerXAnchor().equalTo(content.centerXAnchor()),
                size.centerYAnchor().equalTo(shortcut.centerYAnchor()),
                size.heightAnchor().equalTo(shortcut.heightAnchor()));
        });
    });
    m_checkerboardView->setPictureArea([this]() -> std::optional<QRectF> {
        const std::optional<QRectF> drawn = m_imageView->imageRect();
        if (!drawn)
            return std::nullopt;
        // Siblings in the content view.
        return drawn->translated(m_imageView->pos() - m_checkerboardView->pos());
    });
    TolvanUI::layOutNow(*this);
}

std::optional<QString> ImageItemCell::sizeText(QSizeF size)
{
    const auto whole = [](double value) -> std::optional<long long> {
        if (!std::isfinite(value))
            return std::nullopt;
        const double dropped = std::trunc(value);
        if (dropped < 0 || dropped > double(std::numeric_limits<int>::max()))
            return std::nullopt;
        return static_cast<long long>(dropped);
    };
    const auto width = whole(size.width());
    const auto height = whole(size.height());
    if (!width || !height)
        return std::nullopt;
    return QStringLiteral("%1 \u00D7 %2").arg(*width).arg(*height);
}

void ImageItemCell::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* image = dynamic_cast<TolvanCore::ImageSnippet*>(&item);
    if (!image)
        return;
    setIsCompactContentFullsize(true);
    showStoredPicture<ImageItemCell>(**m_cache, *image, "preview", PreviewImageSlot::ImagePreview, this,
        &ImageItemCell::m_pictureKey, [](ImageItemCell& cell, const QImage& picture) { cell.m_imageView->setImage(picture); });
    const std::optional<QString> text = sizeText(image->imageSize());
    m_sizeLabel->setText(text);
    // A size that cannot be written shows no plate at all.
    TolvanUI::setIsVisible(*m_sizeLabel, text.has_value());
    m_sizeLabel->setTextColor(TolvanUI::Palette::secondaryContent());
    m_sizeLabel->setBackground(ItemCellOverlayView::Fill { cardPopoverFill() });
    Platform::setAlpha(*m_sizeLabel, sizeClass == SizeClass::Compact ? 0 : 1);
    shortcutView().setBackground(ShortcutIndicatorView::Fill { cardPopoverFill() });
    shortcutView().updateBackground();
    ItemCell::configure(item, sizeClass, context, quickZorirIndex);
}

void ImageItemCell::prepareForReuse()
{
    m_pictureKey.reset();
    m_imageView->setImage(QImage());
    ItemCell::prepareForReuse();
}

void ImageItemCell::transition(SizeClass from, SizeClass to, double progress)
{
    // From the alpha shown now, so the last frame lands exactly on the target.
    const double target = to == SizeClass::Compact ? 0 : 1;
    Platform::setAlpha(*m_sizeLabel, Platform::alpha(*m_sizeLabel) * (1 - progress) + target * progress);
    ItemCell::transition(from, to, progress);
}

} // namespace Tolvan
