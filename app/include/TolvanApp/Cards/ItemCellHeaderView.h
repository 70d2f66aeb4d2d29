#pragma once

#include <TolvanApp/Cards/CardEnvironment.h>
#include <TolvanApp/Cards/ItemCellLabelsView.h>
#include <TolvanApp/SizeClass.h>

#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/LayoutBuilder.h>
#include <TolvanUI/StackView.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/Color.h>
#include <Platform/LayoutConstraint.h>

#include <QFont>
#include <QImage>
#include <QPointer>

#include <optional>

class QLabel;

namespace TolvanCore {
class ItemCollectionContext;
class Snippet;
}

namespace Tolvan {

class ItemCellDateLabel;
class ItemCellTitleLabel;

// The strip at the top of a card: the item's accent colour, the source
// application's icon (cropped large at the trailing end in the three large
// size classes, small in compact) or, for an item in a pinboard, the
// pinboard's dot; the editable title and the live date. In the large
// classes a coloured bar with text on two lines, white on a dark bar and
// dark on a light one; in compact a
// transparent strip with title and date on one line, in the style the card
// kind asks for. All numbers of both looks live in one Layout, interpolated
// while the item list animates between size classes.
//
// Main thread only; an ordinary child widget, owned by its card. The header
// itself does not clip, so the compact gradient reaches into the card; its
// content view clips icons and labels to the header.
class ItemCellHeaderView final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    // How the compact header sits on the card.
    struct CompactStyle {
        enum class Kind { Transparent, Gradient };
        Kind kind { Kind::Gradient };
        bool separator { false };

        static CompactStyle transparent(bool separator) { return { Kind::Transparent, separator }; }
        static CompactStyle gradient() { return { Kind::Gradient, false }; }
        bool operator==(const CompactStyle&) const = default;
    };

    using StackConfiguration = ItemCellLabelsView::Configuration;

    struct Layout {
        double pinboardColorAlpha { 1 };
        double gradientAlpha { 0 };
        double separatorAlpha { 0 };
        Platform::Color separatorColor;
        double appIconAlpha { 1 };
        double appIconHeight { 0 };
        double appIconXOffset { 0 };
        QFont titleFont;
        Platform::Color titleColor;
        bool dateCompact { false };
        Platform::Color dateColor;
        double labelsStackXOffset { 0 };
        StackConfiguration labelsStackConfiguration;
        bool operator==(const Layout&) const = default;
    };

    static constexpr double kGradientHeight = 64;
    static constexpr double kPinboardDotSize = 13;

    explicit ItemCellHeaderView(const CardEnvironment& environment, QWidget* parent = nullptr);
    ~ItemCellHeaderView() override;

    CompactStyle compactStyle() const { return m_compactStyle; }
    void setCompactStyle(CompactStyle style) { m_compactStyle = style; }
    // The card's own colour (a colour item's, a text's background), which a
    // clear compact header lies on: its title and date are then as dark or
    // as light as that colour needs to be read. None for a plain card.
    void setBackdropColor(std::optional<Platform::Color> color) { m_backdropColor = std::move(color); }
    bool isAppIconHidden() const { return m_isAppIconHidden; }
    // The full-size icon of the source application, kept for re-scaling.
    const QImage& sourceAppIcon() const { return m_sourceAppIcon; }

    void configure(TolvanCore::Snippet& item, SizeClass sizeClass, const TolvanCore::ItemCollectionContext& context);
    // Shows the item's accent colour (its pinboard's, else its source
    // application's) and its pinboard's dot as they are stored now: a
    // recoloured pinboard changes none of its items.
    void updateAccentColor(const TolvanCore::Snippet& item);
    // Shows the item's stored date: a paste of an older item dates it anew
    // while its card only moves.
    void updateDate(const TolvanCore::Snippet& item);
    void transition(SizeClass from, SizeClass to, double progress);
    // Lets go of the icons until the next configure.
    void prepareForReuse();
    Layout layout(SizeClass sizeClass) const;
    void apply(const Layout& layout, TolvanUI::Animated animated);

    // The side of the shown app icon in each size class.
    static double iconSize(SizeClass sizeClass);
    // The side the shown app icon was scaled for; 0 without one.
    double shownIconSide() const { return m_shownIconSide; }

    // The shade over the top of the card, 64 points high, reaches below the
    // header, which a child widget cannot: the card adds gradientView as the
    // header's sibling and activates these (top, leading, trailing, height).
    TolvanUI::LayoutConstraints gradientConstraints() const;

    ItemCellTitleLabel& titleLabel() const { return *m_titleLabel; }
    ItemCellDateLabel& dateLabel() const { return *m_dateLabel; }
    QLabel& appIconView() const { return *m_appIconView; }
    QLabel& pinboardIconView() const { return *m_pinboardIconView; }
    TolvanUI::LayerBackedView& backgroundView() const { return *m_backgroundView; }
    TolvanUI::LayerBackedView& separatorView() const { return *m_separatorView; }
    TolvanUI::GradientEffectView& gradientView() const { return *m_gradientView; }
    ItemCellLabelsView& labelsStackView() const { return *m_labelsStackView; }
    // The layout last applied.
    const std::optional<Layout>& appliedLayout() const { return m_appliedLayout; }

private:
    void showAppIcon(double side);

    CompactStyle m_compactStyle { CompactStyle::gradient() };
    std::optional<Platform::Color> m_backdropColor;
    // The size class configured, or the one a transition goes to.
    SizeClass m_sizeClass { SizeClass::Regular };
    bool m_isAppIconHidden { false };
    QImage m_sourceAppIcon;
    QString m_sourceAppKey;
    double m_shownIconSide { 0 };

    TolvanUI::LayerBackedView* m_backgroundView;
    TolvanUI::LayerBackedView* m_contentView;
    ItemCellTitleLabel* m_titleLabel;
    QLabel* m_appIconView;
    QLabel* m_pinboardIconView;
    ItemCellDateLabel* m_dateLabel;
    ItemCellLabelsView* m_labelsStackView;
    TolvanUI::LayerBackedView* m_separatorView;
    QPointer<TolvanUI::GradientEffectView> m_gradientView;
    Platform::LayoutConstraintRef m_appIconViewHeightConstraint;
    Platform::LayoutConstraintRef m_appIconViewTrailingConstraint;
    Platform::LayoutConstraintRef m_labelsStackViewTrailingConstraint;
    std::optional<Layout> m_appliedLayout;
};

// Alphas and icon metrics move linearly; every other field is the target's
// at every progress.
ItemCellHeaderView::Layout interpolated(const ItemCellHeaderView::Layout& from, const ItemCellHeaderView::Layout& to,
    double progress);

} // namespace Tolvan
