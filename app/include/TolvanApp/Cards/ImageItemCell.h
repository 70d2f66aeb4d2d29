#pragma once

#include <TolvanApp/Cards/CardImageView.h>
#include <TolvanApp/Cards/CardTextLabel.h>
#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/PreviewImageCache.h>

#include <TolvanDI/Injected.h>
#include <TolvanUI/LayerBackedView.h>

#include <QSizeF>

#include <functional>
#include <optional>

namespace Tolvan {

// A checkerboard of 8-point squares in the kit's faint content colour, so
// the transparent parts of an image stay visible. The tile is made again
// whenever the view is laid out or its appearance changes.
// Main thread only; owned by its card.
class ImageCheckerboardView final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr int kTileSide = 16;

    explicit ImageCheckerboardView(QWidget* parent = nullptr);

    // The tile as last made: two opposite squares filled, two clear.
    const QImage& tile() const { return m_tile; }

    // Where the picture is drawn, in this view's coordinates: the squares
    // show only there, through the picture's transparent pixels, never as
    // bands beside it. None (no picture yet): the whole view.
    void setPictureArea(std::function<std::optional<QRectF>()> area);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void rebuildTile();
    QImage m_tile;
    std::function<std::optional<QRectF>()> m_pictureArea;
};

// The image's pixel size on a small translucent plate, on the shortcut
// indicator's line. Main thread only; owned by its card.
class ImageSizeLabel final : public ItemCellOverlayView {
    Q_OBJECT
public:
    explicit ImageSizeLabel(QWidget* parent = nullptr);

    // None gives the empty text.
    std::optional<QString> text() const;
    void setText(const std::optional<QString>& text);
    void setTextColor(const Platform::Color& color);
    CardTextLabel& label() const { return *m_label; }

private:
    CardTextLabel* m_label;
};

// The card of an image item: the stored preview over the whole content
// area on a checkerboard, and the image's pixel size ("1920 × 1080") at the
// bottom. In the compact size class the image fills the card under a
// gradient header and the size fades out.
//
// The preview is taken from the shared picture cache; until it has been
// decoded the card shows the checkerboard alone.
//
// Main thread only; made and reused by the item list. An item of another
// kind leaves the card as it was.
class ImageItemCell final : public ItemCell {
    Q_OBJECT
public:
    explicit ImageItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);

    void configure(TolvanCore::Snippet& item, SizeClass sizeClass, const TolvanCore::ItemCollectionContext& context,
        std::optional<int> quickZorirIndex) override;
    void transition(SizeClass from, SizeClass to, double progress) override;
    // A queued card lets its picture go: the cache keeps what is worth keeping.
    void prepareForReuse() override;

    // "W × H" with the fractions dropped; none when a side is not a finite
    // number from 0 to the largest int.
    static std::optional<QString> sizeText(QSizeF size);

    ImageCheckerboardView& checkerboardView() const { return *m_checkerboardView; }
    CardImageView& imageView() const { return *m_imageView; }
    ImageSizeLabel& sizeLabel() const { return *m_sizeLabel; }

private:
    ImageCheckerboardView* m_checkerboardView;
    CardImageView* m_imageView;
    ImageSizeLabel* m_sizeLabel;
    std::optional<PreviewImageKey> m_pictureKey;
    TolvanDI::Injected<std::shared_ptr<PreviewImageCache>> m_cache { previewImageCache };
};

// What the cards lay over pictures: the stand-in of a translucent popover
// material, the card colour at 80 % (white or dark grey).
Platform::Color cardPopoverFill();

} // namespace Tolvan
