#pragma once

#include <TolvanApp/Cards/AdaptiveTooltipTextField.h>
#include <TolvanApp/Cards/CardImageView.h>
#include <TolvanApp/Cards/ItemCell.h>
#include <TolvanApp/Cards/PreviewImageCache.h>

#include <TolvanDI/Injected.h>
#include <TolvanUI/LayerBackedView.h>

#include <optional>

namespace TolvanCore {
class LinkSnippet;
}

namespace TolvanUI {
class StackView;
}

namespace Tolvan {

// The upper part of a link card: the page's image filling it, or else the
// site's 40-point icon (the compass symbol when the page has none) centred on
// a faint grey ground, RGB (116, 116, 128) at 8 % in light appearances and
// the card colour in dark ones. Main thread only; owned by its card.
class LinkPreviewView final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    static constexpr double kIconSide = 40;

    explicit LinkPreviewView(QWidget* parent = nullptr);

    void configure(const TolvanCore::LinkSnippet& item, PreviewImageCache& cache);
    // Lets the page's image and icon go.
    void clearPictures();

    CardImageView& imageView() const { return *m_imageView; }
    CardImageView& iconView() const { return *m_iconView; }
    const Platform::LayoutConstraintRef& iconViewYAnchorConstraint() const { return m_iconViewYAnchorConstraint; }

    static Platform::Color groundColor();

private:
    CardImageView* m_imageView;
    CardImageView* m_iconView;
    Platform::LayoutConstraintRef m_iconViewYAnchorConstraint;
    std::optional<PreviewImageKey> m_imageKey;
    std::optional<PreviewImageKey> m_iconKey;
};

// The lower part of a link card: the page title and the address, each with
// its text as a tool tip where the label cuts it. Main thread only; owned by
// its card.
class LinkFooterView final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    explicit LinkFooterView(QWidget* parent = nullptr);

    void configure(const TolvanCore::LinkSnippet& item, bool previewsShown);

    AdaptiveTooltipTextField& titleLabel() const { return *m_titleLabel; }
    AdaptiveTooltipTextField& urlLabel() const { return *m_urlLabel; }

private:
    AdaptiveTooltipTextField* m_titleLabel;
    AdaptiveTooltipTextField* m_urlLabel;
    TolvanUI::StackView* m_stackView;
};

// The card of a link item: the page's preview above its title and address.
// With link previews off (the "link-previews" setting, read at every
// configuration) the preview goes, and title and address take more lines.
//
// Main thread only; made and reused by the item list. An item of another
// kind leaves the card as it was.
class LinkItemCell final : public ItemCell {
    Q_OBJECT
public:
    static constexpr double kCompactIconOffset = 16;

    explicit LinkItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);

    void configure(TolvanCore::Snippet& item, SizeClass sizeClass, const TolvanCore::ItemCollectionContext& context,
        std::optional<int> quickZorirIndex) override;
    void transition(SizeClass from, SizeClass to, double progress) override;
    // A queued card lets its pictures go: the cache keeps what is worth keeping.
    void prepareForReuse() override;

    LinkPreviewView& previewView() const { return *m_previewView; }
    LinkFooterView& footerView() const { return *m_footerView; }

private:
    LinkPreviewView* m_previewView;
    LinkFooterView* m_footerView;
    TolvanUI::StackView* m_stackView;
    TolvanDI::Injected<std::shared_ptr<PreviewImageCache>> m_cache { previewImageCache };
};

} // namespace Tolvan
