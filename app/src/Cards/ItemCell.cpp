/*
 * Builds the card widget for one snippet: a rounded background that holds a header, a content
 * area, a gradient and a shortcut badge, with a selection view kept apart from them. configure()
 * fills the header and the badge, then applies two constraint constants, the content's top offset
 * and the header's height; transition() blends the same two between size classes. The selected and
 * dimmed flags are both kept here, and a change to either recolours the selection view through
 * applySelectionColor(). A title edit in progress is committed on a press, a context menu, a
 * selection change or reuse.
 */
#include <TolvanApp/Cards/ItemCell.h>

#include <TolvanApp/Cards/ItemCellSelectionView.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/MediaTimingFunction.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Event.h>
#include <Platform/MainThreadCheck.h>

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPointer>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

ItemCell::ItemCell(CardEnvironment environment, QWidget* parent)
    : CollectionViewCell(parent)
    , m_environment(std::move(environment))
    , m_cardColor(TolvanUI::Palette::cardBackground())
    , m_selectionView(new ItemCellSelectionView(*this))
    , m_backgroundView(new LayerBackedView)
    , m_headerView(new HeaderView(m_environment))
    , m_contentView(new LayerBackedView)
    , m_shortcutView(new ShortcutIndicatorView(m_environment.defaults))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_backgroundView->setCornerRadius(kCornerRadius);
    m_backgroundView->setBackgroundColor(m_cardColor);

    // Runs the normal selection path once, so that colour, title editability and alpha start out
    // agreeing with m_isSelected. It needs the header and selection views to exist already.
    setSelected(false, TolvanUI::Animated::no);
    applyShadow();

    // Both constraints are kept as members because applyLayout() changes their constants later.
    // The 10 is only a starting value, replaced when configure() applies a size class.
    m_contentTopAnchorConstraint = XXLayoutAnchorProvider(m_contentView).topAnchor().equalTo(
        XXLayoutAnchorProvider(m_backgroundView).topAnchor());
    m_headerHeightConstraint = XXLayoutAnchorProvider(m_headerView).heightAnchor().equalToConstant(10);
    TolvanUI::GradientEffectView* gradient = &m_headerView->gradientView();
    TolvanUI::addSubviews(*m_backgroundView, { m_contentView, gradient, m_headerView, m_shortcutView }, [this] {
        const XXLayoutAnchorProvider card(m_backgroundView);
        const XXLayoutAnchorProvider header(m_headerView);
        const XXLayoutAnchorProvider content(m_contentView);
        const XXLayoutAnchorProvider shortcut(m_shortcutView);
        return TolvanUI::LayoutBuilder::buildBlock(header.topAnchor().equalTo(card.topAnchor()),
            header.pinHorizontalEdges(card, 0), m_headerHeightConstraint, m_contentTopAnchorConstraint,
            content.pinHorizontalEdges(card, 0), content.bottomAnchor().equalTo(card.bottomAnchor()),
            m_headerView->gradientConstraints(),
            shortcut.trailingAnchor().equalTo(content.trailingAnchor(), -kShortcutInset),
            shortcut.bottomAnchor().equalTo(content.bottomAnchor(), -kShortcutInset));
    });
    // The ring lies beyond the card, in a sibling (ItemCellSelectionView).
    TolvanUI::addSubviews(*this, { m_backgroundView },
        [this] { return XXLayoutAnchorProvider(m_backgroundView).pinEdges(this); });

    // The callback holds a QPointer instead of this, so a destroyed cell is skipped. The event is
    // handed back unchanged: the badge only watches the modifier keys.
    QPointer<ItemCell> guard(this);
    m_modifierFlagsMonitor = std::make_unique<TolvanUI::LocalEventsMonitor>(Platform::EventMask::kFlagsChanged,
        [guard](const Platform::Event& event) -> std::optional<Platform::Event> {
            if (ItemCell* cell = guard.data())
                cell->m_shortcutView->updateVisibility(event.modifierFlags);
            return event;
        });
    m_modifierFlagsMonitor->start();
    // The keyboard changed hands: a key let go while another window had it
    // (another program's above all) is never heard here, so what the badge
    // showed may no longer be held. It shows again at the next change.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this] { m_shortcutView->updateVisibility(0); });
}

ItemCell::~ItemCell()
{
    // The QPointer in the callback is not yet null while this destructor runs, so the monitor goes
    // first.
    m_modifierFlagsMonitor.reset();
    // The selection view may have been given another parent, whose children Qt would not delete
    // along with this cell; then it is deleted here. If it is still a child, the base destructor
    // deletes it, and if it is already gone the pointer is null.
    ItemCellSelectionView* selection = m_selectionView.data();
    if (selection && selection->parentWidget() != this)
        delete selection;
}

void ItemCell::configure(TolvanCore::Snippet& item, SizeClass sizeClass,
    const TolvanCore::ItemCollectionContext& context, std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // The style has to be in place before the header's configure(), which ends by computing a
    // layout that reads it.
    m_headerView->setCompactStyle(m_preferredCompactHeaderStyle.value_or(HeaderView::CompactStyle::transparent(true)));
    m_headerView->configure(item, sizeClass, context);
    m_shortcutView->setQuickZorirIndex(quickZorirIndex);
    m_shortcutView->updateContent();
    applyLayout(layout(sizeClass));
}

void ItemCell::setQuickZorirIndex(std::optional<int> quickZorirIndex)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_shortcutView->setQuickZorirIndex(quickZorirIndex);
    m_shortcutView->updateContent();
}

void ItemCell::setSelected(bool selected, TolvanUI::Animated animated)
{
    m_isSelected = selected;
    applySelectionColor();
    ItemCellTitleLabel& title = m_headerView->titleLabel();
    title.setIsEditable(selected);
    if (title.isEditing())
        title.commitEditing();
    // Only the alpha is set inside the animation block; colour and editability are set before it.
    TolvanUI::animate(kSelectionDuration, TolvanUI::MediaTimingFunction::easeOut(), animated,
        [this, selected] { m_selectionView->setAlpha(selected ? 1 : 0); });
}

void ItemCell::prepareForReuse()
{
    // Committed first, while the header still shows the item that the edit belongs to.
    m_headerView->titleLabel().commitEditing();
    m_headerView->prepareForReuse();
}

void ItemCell::updateDimming(bool dimmed, TolvanUI::Animated)
{
    m_isDimmed = dimmed;
    applySelectionColor();
}

Platform::Color ItemCell::selectionColor() const { return TolvanUI::Palette::accent(); }

void ItemCell::applySelectionColor()
{
    const Platform::Color accent = selectionColor();
    // Greyscale works on a concrete colour, so the accent is resolved for the selection view
    // first; undimmed, it is passed on unresolved.
    m_selectionView->setColor(m_isDimmed ? Platform::Color(TolvanUI::grayscale(accent.resolved(m_selectionView)))
                                         : accent);
}

// Blends linearly, with progress 0 giving from and 1 giving to. Halfway from Regular to Compact
// the header is 52 * 0.5 + 32 * 0.5 = 42 high; the content's offset is also 42, or 26 when compact
// content is full size.
void ItemCell::transition(SizeClass from, SizeClass to, double progress)
{
    const Layout first = layout(from);
    const Layout second = layout(to);
    applyLayout({ first.contentViewTopOffset * (1 - progress) + second.contentViewTopOffset * progress,
        first.headerViewHeight * (1 - progress) + second.headerViewHeight * progress });
    m_headerView->transition(from, to, progress);
}

ItemCell::Layout ItemCell::layout(SizeClass sizeClass) const
{
    switch (sizeClass) {
    case SizeClass::Large: return { 56, 56 };
    case SizeClass::Regular: return { 52, 52 };
    case SizeClass::Small: return { 48, 48 };
    // The one case where the two values can differ: full-size content starts at the card's top
    // edge and shares that area with the header.
    case SizeClass::Compact: return { m_isCompactContentFullsize ? 0.0 : 32.0, 32 };
    }
    return { 52, 52 };
}

void ItemCell::applyLayout(const Layout& layout)
{
    // Frames repeat most values; an unchanged one asks for no layout pass.
    if (m_contentTopAnchorConstraint->constant() != layout.contentViewTopOffset)
        m_contentTopAnchorConstraint->setConstant(layout.contentViewTopOffset);
    if (m_headerHeightConstraint->constant() != layout.headerViewHeight)
        m_headerHeightConstraint->setConstant(layout.headerViewHeight);
}

// Reads the constants back from the constraints, so in the middle of a transition it gives the
// blended values, not those of a size class.
ItemCell::Layout ItemCell::appliedLayout() const
{
    return { m_contentTopAnchorConstraint->constant(), m_headerHeightConstraint->constant() };
}

void ItemCell::applyShadow()
{
    m_selectionView->setShadow(TolvanUI::Palette::paletteBlack().withAlpha(0.1), 1, 1);
}

void ItemCell::setBackgroundColor(std::optional<Platform::Color> color)
{
    m_cardColor = color.value_or(TolvanUI::Palette::cardBackground());
    // Light where dark text stands out more than light text: a colour of
    // middle lightness (a mid blue, an orange) reads better in black.
    const bool takesDarkText = !TolvanUI::isLight(TolvanUI::legibleTextColor(m_cardColor.resolved()));
    const Platform::AppearanceName appearance
        = takesDarkText ? Platform::AppearanceName::Aqua : Platform::AppearanceName::DarkAqua;
    // The header gets the optional itself, not the fallback colour: its compact layout treats a
    // card with a colour of its own differently from one without.
    m_headerView->setBackdropColor(color);
    Platform::setAppearanceOverride(this, appearance);
    m_backgroundView->setBackgroundColor(m_cardColor);
}

// The builder runs before this returns, so it may capture locals by reference, but the provider it
// receives is a temporary and must not be kept.
TolvanUI::LayoutConstraints ItemCell::contentConstraints(
    const std::function<TolvanUI::LayoutConstraints(const XXLayoutAnchorProvider&)>& builder) const
{
    return builder(XXLayoutAnchorProvider(m_contentView));
}

void ItemCell::mousePressEvent(QMouseEvent* event)
{
    // A click anywhere on the card ends a title edit before the list sees it.
    m_headerView->titleLabel().commitEditing();
    // Qt passes an ignored press on to the parent widget.
    event->ignore();
}

bool ItemCell::event(QEvent* event)
{
    if (event->type() == QEvent::ContextMenu)
        m_headerView->titleLabel().commitEditing();
    return CollectionViewCell::event(event);
}

} // namespace Tolvan
