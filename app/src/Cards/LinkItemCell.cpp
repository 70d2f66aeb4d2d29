/*
 * Shows a link as a card with a preview on top and a footer with title and address below.
 * Configuring reads the preview setting, picks the header style, fills both parts and then hands
 * over to the base cell. The preview gets its pictures through a cache and keeps a key for each,
 * which is reset when the picture goes. The icon's vertical offset depends on the size class and
 * is blended during a transition between classes.
 */
#include <TolvanApp/Cards/LinkItemCell.h>

// ItemCell's inline accessors need the ring's full type.
#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include "StoredPicture.h"

#include <TolvanApp/SettingsKeys.h>

#include <TolvanCore/LinkSnippet.h>
#include <TolvanUI/AdaptiveScalingImageView.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/StackView.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

namespace {

constexpr double kFirstRunScaleToFillRatio = 1.0;

// An attribute that is present but empty counts as missing, so it doesn't claim the place of a
// picture.
bool hasBytes(const TolvanCore::LinkSnippet& item, std::string_view attribute)
{
    const std::optional<QByteArray> bytes = item.bytesValue(attribute);
    return bytes && !bytes->isEmpty();
}

} // namespace

Platform::Color LinkPreviewView::groundColor()
{
    // The alpha is 0.08 × 255 = 20.4, rounded to 20.
    return Platform::Color::dynamic(QColor(116, 116, 128, qRound(0.08 * 255)), TolvanUI::Palette::cardBackground());
}

LinkPreviewView::LinkPreviewView(QWidget* parent)
    : LayerBackedView(parent)
    , m_imageView(new CardImageView)
    , m_iconView(new CardImageView)
{
    setBackgroundColor(groundColor());
    m_iconView->setCornerRadius(10);
    // Kept as a member because configuring and transitions move the icon by changing its constant.
    // It must be made before addSubviews(), whose block lists it.
    m_iconViewYAnchorConstraint
        = XXLayoutAnchorProvider(m_iconView).centerYAnchor().equalTo(XXLayoutAnchorProvider(this).centerYAnchor());
    TolvanUI::addSubviews(*this, { m_imageView, m_iconView }, [this] {
        const XXLayoutAnchorProvider preview(this);
        const XXLayoutAnchorProvider icon(m_iconView);
        return TolvanUI::LayoutBuilder::buildBlock(icon.size(kIconSide, kIconSide),
            icon.centerXAnchor().equalTo(preview.centerXAnchor()), m_iconViewYAnchorConstraint,
            XXLayoutAnchorProvider(m_imageView).pinEdges(preview));
    });
}

// Drops keys and pictures together, so no key stands for a picture that is no longer there.
void LinkPreviewView::clearPictures()
{
    m_imageKey.reset();
    m_iconKey.reset();
    m_imageView->setImage(QImage());
    m_iconView->setImage(QImage());
}

void LinkPreviewView::configure(const TolvanCore::LinkSnippet& item, PreviewImageCache& cache)
{
    const bool hasImage = hasBytes(item, "image");
    // The icon is set even when an image will cover its place; only its visibility depends on the
    // image.
    if (hasBytes(item, "icon")) {
        showStoredPicture<LinkPreviewView>(cache, item, "icon", PreviewImageSlot::LinkIcon, this,
            &LinkPreviewView::m_iconKey, [](LinkPreviewView& view, const QImage& icon) { view.m_iconView->setImage(icon); });
    } else {
        // The symbol doesn't come from the cache, so the key of an earlier icon must not stay.
        m_iconKey.reset();
        m_iconView->setSymbol(QStringLiteral("safari"), kIconSide, TolvanUI::Palette::secondaryContent());
    }
    TolvanUI::setIsVisible(*m_iconView, !hasImage);
    if (hasImage) {
        showStoredPicture<LinkPreviewView>(cache, item, "image", PreviewImageSlot::LinkImage, this,
            &LinkPreviewView::m_imageKey, [](LinkPreviewView& view, const QImage& image) { view.m_imageView->setImage(image); });
    } else {
        m_imageKey.reset();
        // Clears the image of the item shown before, as the view may be configured again for
        // another one.
        m_imageView->setImage(QImage());
    }
    m_imageView->setScaleToFillRatio(item.isInitialContent() ? kFirstRunScaleToFillRatio
                                                             : TolvanUI::AdaptiveScalingImageView::kDefaultScaleToFillRatio);
    TolvanUI::setIsVisible(*m_imageView, hasImage);
}

LinkFooterView::LinkFooterView(QWidget* parent)
    : LayerBackedView(parent)
    , m_titleLabel(new AdaptiveTooltipTextField)
    , m_urlLabel(new AdaptiveTooltipTextField)
{
    // A higher hugging priority resists growing more strongly. With 1000 for the title, 750 for
    // the stack and 250 for the address, spare height goes to the address label first.
    Platform::setContentHuggingPriority(*m_titleLabel, Qt::Vertical, 1000);
    m_titleLabel->setWrapping(CardTextLabel::Wrapping::Words);
    m_titleLabel->setMaximumLines(2);
    m_titleLabel->setTextColor(TolvanUI::Palette::primaryContent());
    m_titleLabel->setLabelFont(TolvanUI::semibold(TolvanUI::Fonts::body()));
    Platform::setContentHuggingPriority(*m_urlLabel, Qt::Vertical, 250);
    m_urlLabel->setWrapping(CardTextLabel::Wrapping::Characters);
    m_urlLabel->setMaximumLines(1);
    m_urlLabel->setTextColor(TolvanUI::Palette::secondaryContent());
    m_urlLabel->setLabelFont(TolvanUI::Fonts::callout());
    setBackgroundColor(TolvanUI::Palette::cardBackground());
    m_stackView = new TolvanUI::StackView(
        { TolvanUI::StackView::vertical(), TolvanUI::StackView::Alignment::Leading, 1.0 }, { m_titleLabel, m_urlLabel });
    Platform::setContentHuggingPriority(*m_stackView, Qt::Vertical, 750);
    TolvanUI::addSubviews(*this, { m_stackView }, [this] {
        return XXLayoutAnchorProvider(m_stackView).pinEdges(this, TolvanUI::DirectionalEdgeInsets { 10, 12, 10, 12 });
    });
}

void LinkFooterView::configure(const TolvanCore::LinkSnippet& item, bool previewsShown)
{
    const std::optional<QString> title = item.urlName();
    // Replaces the limit set in the constructor: one line beside a preview, three when the footer
    // has the card to itself.
    m_titleLabel->setMaximumLines(previewsShown ? 1 : 3);
    TolvanUI::setIsVisible(*m_titleLabel, title.has_value());
    m_titleLabel->setStoredToolTip(title);
    // Without a title the label is hidden and also emptied, so the title of an earlier item
    // doesn't linger.
    m_titleLabel->setText(title.value_or(QString()));
    // With previews shown, the address gets one line below a title and two without one.
    m_urlLabel->setMaximumLines(previewsShown ? (title ? 1 : 2) : 0);
    const std::optional<QUrl> url = item.url();
    const QString absolute = url ? url->toString(QUrl::FullyEncoded) : QString();
    // The tool tip holds the full encoded address in both modes, while the text is the display
    // form when previews are shown. An item without a URL gives an empty tool tip.
    m_urlLabel->setStoredToolTip(absolute);
    m_urlLabel->setText(previewsShown ? item.displayURL() : absolute);
}

LinkItemCell::LinkItemCell(CardEnvironment environment, QWidget* parent)
    : ItemCell(std::move(environment), parent)
    , m_previewView(new LinkPreviewView)
    , m_footerView(new LinkFooterView)
{
    shortcutView().setBackground(ShortcutIndicatorView::Fill { TolvanUI::Palette::cardBackground() });
    shortcutView().updateBackground();
    m_stackView = new TolvanUI::StackView(
        { TolvanUI::StackView::vertical(), TolvanUI::StackView::Distribution::Fill, 0.0 }, { m_previewView, m_footerView });
    TolvanUI::addSubviews(contentView(), { m_stackView }, [this] {
        return contentConstraints([this](const XXLayoutAnchorProvider& content) {
            // Both parts are tied to the content's width, so a short title or a narrow picture
            // can't make its part narrower than the card.
            return TolvanUI::LayoutBuilder::buildBlock(XXLayoutAnchorProvider(m_stackView).pinEdges(content),
                XXLayoutAnchorProvider(m_footerView).widthAnchor().equalTo(content.widthAnchor()),
                XXLayoutAnchorProvider(m_previewView).widthAnchor().equalTo(content.widthAnchor()));
        });
    });
}

void LinkItemCell::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* link = dynamic_cast<TolvanCore::LinkSnippet*>(&item);
    // An item of another type leaves the cell as it was; the base configure() isn't called either.
    if (!link)
        return;
    const bool previewsShown = Settings::read(*environment().defaults, Settings::linkPreviews());
    if (previewsShown) {
        // With an image the compact header uses the gradient style, with only an icon or symbol
        // the transparent one. With previews off, the preference is cleared.
        setPreferredCompactHeaderStyle(hasBytes(*link, "image") ? HeaderView::CompactStyle::gradient()
                                                                : HeaderView::CompactStyle::transparent(false));
    } else {
        setPreferredCompactHeaderStyle(std::nullopt);
    }
    setIsCompactContentFullsize(previewsShown);
    // The preview is filled even when it is about to be hidden.
    m_previewView->configure(*link, **m_cache);
    TolvanUI::setIsVisible(*m_previewView, previewsShown);
    // Sets the offset outright, which also discards a value left by an unfinished transition.
    m_previewView->iconViewYAnchorConstraint()->setConstant(sizeClass == SizeClass::Compact ? kCompactIconOffset : 0);
    m_footerView->configure(*link, previewsShown);
    // Runs last, after the header style and the full-size flag have been set for this item.
    ItemCell::configure(item, sizeClass, context, quickZorirIndex);
}

void LinkItemCell::prepareForReuse()
{
    // Lets go of the old pictures before the cell takes another item.
    m_previewView->clearPictures();
    ItemCell::prepareForReuse();
}

void LinkItemCell::transition(SizeClass from, SizeClass to, double progress)
{
    const Platform::LayoutConstraintRef& constraint = m_previewView->iconViewYAnchorConstraint();
    const double target = to == SizeClass::Compact ? kCompactIconOffset : 0;
    // Blends from the icon's present offset, not from one worked out for the old size class. At
    // progress 0 nothing moves, and at 1 the offset is exactly the target, whatever the steps
    // before.
    constraint->setConstant(constraint->constant() * (1 - progress) + target * progress);
    ItemCell::transition(from, to, progress);
}

} // namespace Tolvan
