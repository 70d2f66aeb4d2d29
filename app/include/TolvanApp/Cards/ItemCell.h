#pragma once

#include <TolvanApp/Cards/CardEnvironment.h>
#include <TolvanApp/Cards/ItemCellHeaderView.h>
#include <TolvanApp/Cards/ItemCellOverlayView.h>
#include <TolvanApp/Cards/ItemCellSelectionView.h>
#include <TolvanApp/Cards/ItemCellShortcutIndicatorView.h>
#include <TolvanApp/SizeClass.h>

#include <TolvanUI/CollectionViewCell.h>
#include <TolvanUI/LayoutBuilder.h>
#include <TolvanUI/LocalEventsMonitor.h>
#include <TolvanUI/ViewAnimation.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/Color.h>

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace TolvanCore {
class ItemCollectionContext;
class Snippet;
}

namespace Tolvan {

// The card that shows one stored item in the item list, and the base of
// every card kind. It owns what all cards share: the rounded card surface in
// the card's colour with its painted soft shadow, the header above a content
// view each kind fills, the selection ring in the accent colour (grey while
// dimmed), the shortcut indicator, and the layout numbers of each size class
// with their interpolation while the list animates between classes.
//
// The shortcut indicator follows the modifier keys the process hears, and
// hides whenever the keyboard moves to another window: a key let go there
// may never be heard.
//
// Kinds override configure: they fill their content, set backgroundColor,
// isCompactContentFullsize or preferredCompactHeaderStyle as they need, and
// call ItemCell::configure last.
//
// A card whose colour is set takes the light appearance for a light colour
// and the dark one for a dark colour, so dynamic colours on it resolve for
// its own surface; a card that never sets one follows its window.
//
// Main thread only. Made once and reused by the collection view; owned by
// its parent like any widget. The ring and shadow live in a sibling view the
// card owns and deletes (ItemCellSelectionView). The modifier-key monitor
// lives exactly as long as the card.
class ItemCell : public TolvanUI::CollectionViewCell, public SizeClassTransitionable {
    Q_OBJECT
public:
    using HeaderView = ItemCellHeaderView;
    using OverlayView = ItemCellOverlayView;
    using ShortcutIndicatorView = ItemCellShortcutIndicatorView;

    // The vertical numbers of a size class.
    struct Layout {
        double contentViewTopOffset { 0 };
        double headerViewHeight { 0 };
        bool operator==(const Layout&) const = default;
    };

    static constexpr double kCornerRadius = 10;
    static constexpr double kSelectionDuration = 0.1;
    static constexpr double kShortcutInset = 8;

    explicit ItemCell(CardEnvironment environment = CardEnvironment::standard(), QWidget* parent = nullptr);
    ~ItemCell() override;

    // Shows an item. `quickZorirIndex` is 1 to 9 for the first nine places of
    // the list and none after them.
    virtual void configure(TolvanCore::Snippet& item, SizeClass sizeClass,
        const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex);
    // The card's place changed but not its item: shows the new quick-paste
    // number without configuring the rest again.
    void setQuickZorirIndex(std::optional<int> quickZorirIndex);

    // CollectionViewCell
    bool isSelected() const override { return m_isSelected; }
    bool isDimmed() const override { return m_isDimmed; }
    void setSelected(bool selected, TolvanUI::Animated animated) override;
    void updateDimming(bool dimmed, TolvanUI::Animated animated) override;
    void updateDimming(bool dimmed) { updateDimming(dimmed, TolvanUI::Animated::no); }
    // Commits a title edit still running, so a rename is never lost with the
    // card, and lets go of the header's icons. Kinds that override it call
    // this too.
    void prepareForReuse() override;

    // SizeClassTransitionable
    void transition(SizeClass from, SizeClass to, double progress) override;

    virtual Layout layout(SizeClass sizeClass) const;

    // Sets the card's shadow on the view that paints it; called once by the
    // constructor.
    virtual void applyShadow();

    // The card's colour. Setting it turns the card's appearance light or
    // dark by the colour; absent sets the kit's card colour.
    std::optional<Platform::Color> backgroundColor() const override { return m_cardColor; }
    void setBackgroundColor(std::optional<Platform::Color> color) override;

    bool isCompactContentFullsize() const { return m_isCompactContentFullsize; }
    void setIsCompactContentFullsize(bool fullsize) { m_isCompactContentFullsize = fullsize; }
    std::optional<HeaderView::CompactStyle> preferredCompactHeaderStyle() const { return m_preferredCompactHeaderStyle; }
    void setPreferredCompactHeaderStyle(std::optional<HeaderView::CompactStyle> style)
    {
        m_preferredCompactHeaderStyle = style;
    }

    // The selection ring's colour when not dimmed: the palette's highlight.
    Platform::Color selectionColor() const;

    // Runs `builder` with the content view as the anchor provider and hands
    // back what it yields; kinds activate the result when they add their
    // subviews to contentView (TolvanUI::addSubviews).
    TolvanUI::LayoutConstraints contentConstraints(
        const std::function<TolvanUI::LayoutConstraints(const TolvanUI::XXLayoutAnchorProvider&)>& builder) const;

    TolvanUI::LayerBackedView& contentView() const { return *m_contentView; }
    HeaderView& headerView() const { return *m_headerView; }
    ShortcutIndicatorView& shortcutView() const { return *m_shortcutView; }
    TolvanUI::LayerBackedView& cardView() const { return *m_backgroundView; }
    ItemCellSelectionView& selectionView() const { return *m_selectionView; }
    const CardEnvironment& environment() const { return m_environment; }

    // The constants the size-class constraints hold now.
    Layout appliedLayout() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyLayout(const Layout& layout);
    void applySelectionColor();

    CardEnvironment m_environment;
    bool m_isCompactContentFullsize { false };
    std::optional<HeaderView::CompactStyle> m_preferredCompactHeaderStyle;
    Platform::Color m_cardColor;
    QPointer<ItemCellSelectionView> m_selectionView;
    TolvanUI::LayerBackedView* m_backgroundView;
    HeaderView* m_headerView;
    TolvanUI::LayerBackedView* m_contentView;
    ShortcutIndicatorView* m_shortcutView;
    Platform::LayoutConstraintRef m_contentTopAnchorConstraint;
    Platform::LayoutConstraintRef m_headerHeightConstraint;
    std::unique_ptr<TolvanUI::LocalEventsMonitor> m_modifierFlagsMonitor;
    bool m_isSelected { false };
    bool m_isDimmed { false };
};

} // namespace Tolvan
