/*
 * Draws a card's header: an app icon or a pinboard dot, title and date, a coloured bar, a
 * separator and a gradient. Its look is held in a Layout value: layout() computes one from a size
 * class and the current state, interpolated() blends two, and apply() writes one to the views and
 * remembers it in m_appliedLayout. Since layout() reads the pinboard flag and the bar's colour
 * back, configure() sets those before asking for one. transition() takes the same path for each
 * step of a size change, without touching the item.
 */
#include <TolvanApp/Cards/ItemCellHeaderView.h>

#include <TolvanApp/Cards/CardIcons.h>
#include <TolvanApp/Cards/ItemCellDateLabel.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ItemCollectionContext.h>
#include <TolvanCore/Pinboard.h>
#include <TolvanCore/Snippet.h>

#include <TolvanUI/CircleImage.h>
#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/TimingFunction.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QLabel>

namespace Tolvan {

using TolvanUI::StackView;
using TolvanUI::XXLayoutAnchorProvider;
using Layout = ItemCellHeaderView::Layout;

namespace {

const Platform::Color& white()
{
    static const Platform::Color color(Qt::white);
    return color;
}

const Platform::Color& clear()
{
    static const Platform::Color color(Qt::transparent);
    return color;
}

// Frames repeat most values; an unchanged one asks for no layout or repaint.
void setConstant(Platform::LayoutConstraint& constraint, double constant)
{
    if (constraint.constant() != constant)
        constraint.setConstant(constant);
}

void setAlpha(QWidget& view, double alpha)
{
    // An equal alpha is still written while an animation runs on it, since being equal at this
    // moment does not mean that the animation will end there.
    if (Platform::alpha(view) != alpha || Platform::isAnimating(view, Platform::kAlphaKey))
        Platform::setAlpha(view, alpha);
}

// The application and its stored icon: the same icon fetched again (a
// refreshed record, another context) finds its scaled copies, a new icon
// does not.
QString iconKey(const TolvanCore::Application& application)
{
    // An icon that was never stored counts as empty bytes, so the key is still well formed: the
    // bundle identifier, a '#' and the hash in base 16.
    const QByteArray stored = application.bytesValue("icon").value_or(QByteArray());
    return application.bundleIdentifier() + QLatin1Char('#') + QString::number(qHash(stored), 16);
}

} // namespace

ItemCellHeaderView::ItemCellHeaderView(const CardEnvironment& environment, QWidget* parent)
    : LayerBackedView(parent)
    , m_backgroundView(new LayerBackedView)
    , m_contentView(new LayerBackedView)
    , m_titleLabel(new ItemCellTitleLabel)
    , m_appIconView(new QLabel)
    , m_pinboardIconView(new QLabel)
    , m_dateLabel(new ItemCellDateLabel(*environment.clock, *environment.scheduler))
    , m_labelsStackView(new ItemCellLabelsView(m_titleLabel, m_dateLabel))
    , m_separatorView(new LayerBackedView)
    , m_gradientView(new TolvanUI::GradientEffectView(Platform::Color(QColor(0, 0, 0, 102)), clear(), this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The label stretches its pixmap to its own size, so a transition can resize the icon through
    // the height constraint alone, without a new pixmap for each frame.
    m_appIconView->setScaledContents(true);
    // When the row gets too narrow the title gives way, at 250, while the date keeps its full
    // width.
    Platform::setContentCompressionResistancePriority(*m_dateLabel, Qt::Horizontal, Platform::kLayoutPriorityRequired);
    Platform::setContentCompressionResistancePriority(*m_titleLabel, Qt::Horizontal, 250);
    Platform::setContentHuggingPriority(*m_titleLabel, Qt::Horizontal, 750);

    // These three are members because apply() rewrites their constants; the values given here are
    // only placeholders until the first layout.
    m_appIconViewHeightConstraint = XXLayoutAnchorProvider(m_appIconView).heightAnchor().equalToConstant(0);
    m_appIconViewTrailingConstraint = XXLayoutAnchorProvider(m_appIconView).trailingAnchor().equalTo(
        XXLayoutAnchorProvider(this).trailingAnchor());
    // An inequality, so short labels keep their natural width and long ones stop at the offset.
    m_labelsStackViewTrailingConstraint = XXLayoutAnchorProvider(m_labelsStackView).trailingAnchor().lessThanOrEqualTo(
        XXLayoutAnchorProvider(this).trailingAnchor());

    TolvanUI::addSubviews(*this, { m_contentView },
        [this] { return XXLayoutAnchorProvider(m_contentView).pinEdges(this); });
    TolvanUI::addSubviews(*m_contentView,
        { m_pinboardIconView, m_backgroundView, m_appIconView, m_labelsStackView, m_separatorView }, [this] {
            const XXLayoutAnchorProvider content(m_contentView);
            const XXLayoutAnchorProvider icon(m_appIconView);
            const XXLayoutAnchorProvider labels(m_labelsStackView);
            const XXLayoutAnchorProvider dot(m_pinboardIconView);
            const XXLayoutAnchorProvider separator(m_separatorView);
            return TolvanUI::LayoutBuilder::buildBlock(XXLayoutAnchorProvider(m_backgroundView).pinEdges(content),
                labels.leadingAnchor().equalTo(content.leadingAnchor(), 12),
                labels.centerYAnchor().equalTo(content.centerYAnchor()), m_labelsStackViewTrailingConstraint,
                icon.centerYAnchor().equalTo(content.centerYAnchor()),
                icon.widthAnchor().equalTo(icon.heightAnchor()), m_appIconViewTrailingConstraint,
                m_appIconViewHeightConstraint, dot.trailingAnchor().equalTo(content.trailingAnchor(), -8),
                dot.centerYAnchor().equalTo(content.centerYAnchor()), dot.size(kPinboardDotSize, kPinboardDotSize),
                separator.heightAnchor().equalToConstant(1),
                separator.leadingAnchor().equalTo(content.leadingAnchor(), 12),
                separator.trailingAnchor().equalTo(content.trailingAnchor()),
                separator.bottomAnchor().equalTo(content.bottomAnchor()));
        });
    // The shade reaches below the header into the card, which a child cannot:
    // the card puts it beside the header (gradientConstraints).
    m_gradientView->hide();
}

ItemCellHeaderView::~ItemCellHeaderView()
{
    // Once the card has placed the gradient beside the header, it is no longer a child, and Qt
    // would not delete it with this view. If its other parent went first, the pointer is null and
    // nothing is deleted twice.
    TolvanUI::GradientEffectView* gradient = m_gradientView.data();
    if (gradient && gradient->parentWidget() != this)
        delete gradient;
}

// Ties the gradient to the header's top and sides but gives it a fixed height, so it does not
// shrink or grow with the header. The const_cast is there only to obtain anchors.
TolvanUI::LayoutConstraints ItemCellHeaderView::gradientConstraints() const
{
    const XXLayoutAnchorProvider gradient(m_gradientView.data());
    const XXLayoutAnchorProvider header(const_cast<ItemCellHeaderView*>(this));
    return { gradient.topAnchor().equalTo(header.topAnchor()),
        gradient.leadingAnchor().equalTo(header.leadingAnchor()),
        gradient.trailingAnchor().equalTo(header.trailingAnchor()),
        gradient.heightAnchor().equalToConstant(kGradientHeight) };
}

// The side of the square icon. Outside Compact it is larger than the header: Large gives 84 where
// the card makes the header 56 high, so the centred icon reaches 14 past it above and below. The
// Compact icon, at 20, fits within 32.
double ItemCellHeaderView::iconSize(SizeClass sizeClass)
{
    switch (sizeClass) {
    case SizeClass::Large: return 84;
    case SizeClass::Regular: return 80;
    case SizeClass::Small: return 76;
    case SizeClass::Compact: return 20;
    }
    return 20;
}

void ItemCellHeaderView::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context)
{
    TolvanCore::Pinboard* pinboard = item.pinboard();
    // A pinned item shows its pinboard's dot in place of the app icon. layout() also reads this
    // flag, for the icon's alpha and the room left to the labels.
    m_isAppIconHidden = pinboard != nullptr;
    m_sizeClass = sizeClass;

    TolvanCore::Application* application = item.sourceApplication();
    m_sourceAppIcon = application ? application->icon() : QImage();
    if (!m_sourceAppIcon.isNull()) {
        m_sourceAppKey = iconKey(*application);
    } else {
        // No application, or one without an icon of its own.
        m_sourceAppIcon = CardIcons::unknownAppIcon();
        m_sourceAppKey = QStringLiteral("icon.unknown-app");
    }

    TolvanUI::setIsVisible(*m_pinboardIconView, m_isAppIconHidden);
    TolvanUI::setIsVisible(*m_appIconView, !m_isAppIconHidden);
    if (!m_isAppIconHidden)
        showAppIcon(iconSize(sizeClass));
    // Must come before the final apply(): it sets the bar's colour, from which layout() derives
    // the text colours.
    updateAccentColor(item);

    m_titleLabel->textField().setPlaceholderText(item.defaultTitle());
    m_titleLabel->textField().setText(item.displayTitle());
    m_titleLabel->updateGeometry();

    using Kind = TolvanCore::ItemCollectionContext::Kind;
    // Pinned items show no date, neither on a pinboard nor among search results; an unpinned
    // search result keeps its date.
    const bool hidesDate = context.kind() == Kind::pinboard || (context.kind() == Kind::search && pinboard);
    TolvanUI::setIsVisible(*m_dateLabel, !hidesDate);
    // Set even when the label is hidden, so it does not hold on to the previous item's date.
    updateDate(item);

    apply(layout(sizeClass), TolvanUI::Animated::no);
}

void ItemCellHeaderView::updateAccentColor(const TolvanCore::Snippet& item)
{
    if (TolvanCore::Pinboard* pinboard = item.pinboard()) {
        const qreal ratio = devicePixelRatioF();
        QPixmap dot = QPixmap::fromImage(TolvanUI::circleImage(pinboard->color(), QColor(0, 0, 0, 26),
            QSizeF(kPinboardDotSize, kPinboardDotSize), 1, ratio));
        // Qt divides a pixmap's pixel size by this ratio for display: at a ratio of 2, an image 20
        // pixels wide takes up 10 logical pixels.
        dot.setDevicePixelRatio(ratio);
        m_pinboardIconView->setPixmap(dot);
    }
    const std::optional<QColor> accent = item.accentColor();
    m_backgroundView->setBackgroundColor(accent ? Platform::Color(*accent) : TolvanUI::Palette::neutralGray());
    // A recoloured pinboard may turn its items' text from white to dark.
    if (m_appliedLayout) {
        // Only the two text colours come from the target. The rest is copied from what is showing,
        // so a recolouring in the middle of a transition leaves the blended sizes and offsets
        // alone. Before the first apply() there is nothing to correct. The bar's new colour must
        // already be set, as layout() reads it.
        Layout shown = *m_appliedLayout;
        const Layout target = layout(m_sizeClass);
        shown.titleColor = target.titleColor;
        shown.dateColor = target.dateColor;
        apply(shown, TolvanUI::Animated::no);
    }
}

void ItemCellHeaderView::updateDate(const TolvanCore::Snippet& item)
{
    // An item without a timestamp is dated now.
    m_dateLabel->setDate(item.timestamp().value_or(Platform::toTimestamp(std::chrono::system_clock::now())));
}

void ItemCellHeaderView::prepareForReuse()
{
    m_sourceAppIcon = QImage();
    m_sourceAppKey.clear();
    // No size class has an icon side of 0, so the next transition() past halfway is bound to draw
    // the icon again.
    m_shownIconSide = 0;
    m_appIconView->setPixmap(QPixmap());
    m_pinboardIconView->setPixmap(QPixmap());
}

void ItemCellHeaderView::showAppIcon(double side)
{
    m_appIconView->setPixmap(CardIcons::scaledIcon(m_sourceAppKey, m_sourceAppIcon, side, devicePixelRatioF()));
    // Records which side the pixmap was made for, so transition() can skip drawing it again.
    // Without a source image it stays 0, which counts as nothing shown.
    m_shownIconSide = m_sourceAppIcon.isNull() ? 0 : side;
}

// Computes the look for a size class without changing a view. The result depends on more than the
// argument: compact style, backdrop colour, pinboard flag and the bar's current colour all play a
// part, so it must be computed afresh after one of them changes.
Layout ItemCellHeaderView::layout(SizeClass sizeClass) const
{
    Layout layout;
    if (sizeClass == SizeClass::Compact) {
        const bool isGradient = m_compactStyle.kind == CompactStyle::Kind::Gradient;
        // Compact hides the coloured bar, so its texts are coloured for the gradient or the card
        // behind them, not for the bar.
        layout.pinboardColorAlpha = 0;
        layout.gradientAlpha = isGradient ? 1 : 0;
        layout.separatorAlpha = isGradient ? 0 : 0.45;
        // The alpha stays 0.45 even for a style without a separator; the clear colour is what
        // keeps the line from showing then.
        layout.separatorColor = !isGradient && m_compactStyle.separator ? TolvanUI::Palette::quaternaryContent() : clear();
        layout.appIconAlpha = 0.9;
        layout.appIconHeight = iconSize(sizeClass);
        layout.appIconXOffset = -6;
        layout.titleFont = TolvanUI::semibold(TolvanUI::Fonts::headline());
        layout.titleColor = isGradient ? white().withAlpha(0.85) : TolvanUI::Palette::primaryContent();
        layout.dateCompact = true;
        layout.dateColor = isGradient ? white().withAlpha(0.55) : TolvanUI::Palette::secondaryContent();
        // With the gradient the texts are white on its shade, so the backdrop is not consulted.
        if (!isGradient && m_backdropColor) {
            // On a colour of the card's own, the kit's greys may not stand
            // out (a blue of middle lightness): the texts take as much of
            // black or white as that colour needs.
            const QColor ground = m_backdropColor->resolved(this);
            layout.titleColor = TolvanUI::legibleTextColor(ground, 0.85);
            layout.dateColor = TolvanUI::legibleTextColor(ground, 0.6);
        }
        // The icon's trailing edge is at -6 and it is 20 wide, so it begins at -26; stopping at
        // -30 leaves a gap of 4.
        layout.labelsStackXOffset = -30;
        layout.labelsStackConfiguration = { Qt::Horizontal, StackView::Alignment::CenterY, 2 };
        return layout;
    }
    layout.pinboardColorAlpha = 1;
    layout.gradientAlpha = 0;
    layout.separatorAlpha = 0;
    layout.separatorColor = clear();
    layout.appIconAlpha = m_isAppIconHidden ? 0 : 1;
    layout.appIconHeight = iconSize(sizeClass);
    layout.appIconXOffset = 14;
    layout.titleFont = TolvanUI::medium(TolvanUI::Fonts::title3());
    // White on a dark bar, dark on a light one: legible on every colour.
    const std::optional<Platform::Color> fill = m_backgroundView->backgroundColor();
    const QColor bar = (fill ? *fill : TolvanUI::Palette::neutralGray()).resolved(this);
    layout.titleColor = TolvanUI::legibleTextColor(bar, 1.0);
    layout.dateCompact = false;
    // The date's strokes are thin: at the title's full strength they still
    // stand out 4.5 : 1 as drawn, where a lighter tint loses it on a bar of
    // middle lightness.
    layout.dateColor = TolvanUI::legibleTextColor(bar, 1.0);
    // The icon's side less the 14 by which it sticks out past the trailing edge: 84 - 14 = 70, 80
    // - 14 = 66 and 76 - 14 = 62. The labels thus end where the icon begins. A change to
    // iconSize() or to appIconXOffset has to be matched here.
    const double clearance = sizeClass == SizeClass::Large ? 70 : sizeClass == SizeClass::Regular ? 66 : 62;
    layout.labelsStackXOffset = m_isAppIconHidden ? -12 : -clearance;
    layout.labelsStackConfiguration = { Qt::Vertical, StackView::Alignment::Leading, 0 };
    return layout;
}

void ItemCellHeaderView::apply(const Layout& layout, TolvanUI::Animated animated)
{
    const StackConfiguration& stack = layout.labelsStackConfiguration;
    if (m_labelsStackView->configuration() != stack) {
        TolvanUI::animate(std::nullopt, Platform::TimingFunction::defaultTiming(), animated, [&] {
            m_labelsStackView->setConfiguration(stack);
            // Animated, the labels move now inside the group; otherwise the
            // window's next layout pass places them with everything else, so
            // an animation frame lays the window out once, not once a card.
            if (animated == TolvanUI::Animated::yes && m_labelsStackView->window()->isVisible())
                TolvanUI::layOutNow(*m_labelsStackView);
        });
    }

    setConstant(*m_labelsStackViewTrailingConstraint, layout.labelsStackXOffset);
    setConstant(*m_appIconViewTrailingConstraint, layout.appIconXOffset);
    setConstant(*m_appIconViewHeightConstraint, layout.appIconHeight);

    setAlpha(*m_backgroundView, layout.pinboardColorAlpha);
    setAlpha(*m_separatorView, layout.separatorAlpha);
    setAlpha(*m_gradientView, layout.gradientAlpha);
    // A fully transparent gradient is hidden as well, and shown again as soon as its alpha rises
    // above 0.
    if (TolvanUI::isVisible(*m_gradientView) != (layout.gradientAlpha > 0))
        TolvanUI::setIsVisible(*m_gradientView, layout.gradientAlpha > 0);
    setAlpha(*m_appIconView, layout.appIconAlpha);

    // Compared before setIsCompact() below, which would otherwise wipe out the difference.
    // Switching between the two forms changes the date's wording, so the text is rendered again
    // even though the date is the same.
    if (layout.dateCompact != m_dateLabel->isCompact())
        m_dateLabel->refresh(m_dateLabel->date(), layout.dateCompact);
    m_dateLabel->setIsCompact(layout.dateCompact);
    m_dateLabel->setTextColor(layout.dateColor);

    m_titleLabel->textField().setTextColor(layout.titleColor);
    // A new font changes the room the title asks for, so the geometry is updated only in this
    // case.
    if (m_titleLabel->textField().font() != layout.titleFont) {
        m_titleLabel->textField().setFont(layout.titleFont);
        m_titleLabel->updateGeometry();
    }
    if (m_separatorView->backgroundColor() != layout.separatorColor)
        m_separatorView->setBackgroundColor(layout.separatorColor);
    // Kept for updateAccentColor(), which applies it again with fresh text colours.
    m_appliedLayout = layout;
}

void ItemCellHeaderView::transition(SizeClass from, SizeClass to, double progress)
{
    // Set from the first step on, so a recolouring during the transition already uses the colours
    // of the size being approached.
    m_sizeClass = to;
    apply(interpolated(layout(from), layout(to), progress), TolvanUI::Animated::no);
    // Up to halfway the old pixmap is just stretched. From Regular to Compact at 0.5, the 80
    // pixmap is shown 80 * 0.5 + 20 * 0.5 = 50 high; past that the 20 one is drawn, once, because
    // m_shownIconSide then matches.
    if (m_isAppIconHidden || progress <= 0.5)
        return;
    const double side = iconSize(to);
    if (m_shownIconSide != side)
        showAppIcon(side);
}

// Blends only the alphas and the icon's height and offset. Fonts, colours, the date's form, the
// label arrangement and the labels' offset are those of to from the start, even at progress 0:
// they switch over together, at the first step.
Layout interpolated(const Layout& from, const Layout& to, double progress)
{
    Layout result = to;
    const auto linear = [progress](double a, double b) { return a * (1 - progress) + b * progress; };
    result.pinboardColorAlpha = linear(from.pinboardColorAlpha, to.pinboardColorAlpha);
    result.gradientAlpha = linear(from.gradientAlpha, to.gradientAlpha);
    result.separatorAlpha = linear(from.separatorAlpha, to.separatorAlpha);
    result.appIconAlpha = linear(from.appIconAlpha, to.appIconAlpha);
    result.appIconHeight = linear(from.appIconHeight, to.appIconHeight);
    result.appIconXOffset = linear(from.appIconXOffset, to.appIconXOffset);
    return result;
}

} // namespace Tolvan
