#pragma once

#include <TolvanApp/ItemList/ItemPreviewServices.h>

#include <QColor>
#include <QSize>
#include <QSizeF>
#include <QWidget>

#include <optional>

namespace Platform {
class UserDefaults;
}

namespace TolvanCore {
class Snippet;
}

namespace Tolvan {

// The sizes of the previews, from the size of the screen the list is on (W ×
// H points). Bounds given in whole points are truncated toward zero.
namespace ItemPreviewSizes {
// The text's natural size + 30 each way, at least W/4 × H/4, at most W/1.5 × H/2.
QSize text(QSizeF natural, QSize screen);
// The stored image size fitted between H/3 and W/2 × H/2, keeping its
// proportions where the bounds allow.
QSize image(QSizeF imageSize, QSize screen);
// W/4 × H/4: the unknown and colour previews.
QSize quarter(QSize screen);
// W/4 × (H/4 + 10), fractions kept (rounded to whole pixels for the widget).
QSize link(QSize screen);
// W/2.5 × H/1.8.
QSize file(QSize screen);
// The list of several files: as wide as the file preview, as high as its
// rows need, at least H/4 and at most H/1.8.
QSize fileList(int naturalHeight, QSize screen);
} // namespace ItemPreviewSizes

// A larger view of one item, shown in the list's preview popover. Its size is
// fixed when it is made; the popover takes it as its own and lays its
// background colour (when there is one) under it.
//
// Main thread only. A preview that loads something (a link's metadata, a
// file's content) stops when it is deleted; nothing it started reaches it
// afterwards.
class ItemPreview : public QWidget {
public:
    using QWidget::QWidget;

    // The colour under the preview inside the popover; none leaves the
    // popover's own.
    std::optional<QColor> popoverBackgroundColor() const { return m_popoverBackgroundColor; }

protected:
    void setPopoverBackgroundColor(std::optional<QColor> color) { m_popoverBackgroundColor = color; }

private:
    std::optional<QColor> m_popoverBackgroundColor;
};

// The preview of `item` by its kind (text, image, file, colour, link, else
// unknown), sized for the screen of `services`; `defaults` says whether link
// previews fetch. The caller owns the widget.
ItemPreview* makeItemPreview(TolvanCore::Snippet& item, const ItemPreviewServices& services,
    const Platform::UserDefaults& defaults, QWidget* parent = nullptr);

} // namespace Tolvan
