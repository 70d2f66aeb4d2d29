/*
 * Checks the behaviour the base card gives any kind: the selection ring, the shortcut indicator,
 * the appearance derived from the card's colour, and the header and content geometry. Single
 * scenarios are plain tests, while combinations of inputs are tables whose rows feed one
 * parameterised test each. Each body runs inside withStore, makes or configures a card and then
 * reads the state of its subviews. Modifier keys reach the card as events dispatched through the
 * shared monitors, not by calls on the card.
 */
#include "CardTestSupport.h"

#include <TolvanApp/Cards/ItemCellSelectionView.h>
#include <TolvanApp/SettingsKeys.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/StackView.h>
#include <TolvanUI/SymbolView.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Event.h>
#include <Platform/LocalEventMonitors.h>

#include <ManualAnimationTimebase.h>

#include <QLabel>

namespace Tolvan::CardTesting {
namespace {

using TolvanShortcut::ModifierFlags;

using ItemCellTest = CardTest;

// Colour and alpha are separate states of the ring: dimming swaps the colour and selection sets
// the alpha. The order of calls matters here, because the card is selected while already dimmed
// and must come out of dimming still selected and fully opaque.
TEST_F(ItemCellTest, RingIsAccentColouredGreyWhileDimmedAndUndimmingKeepsItsAlpha)
{
    withStore([&] {
        ItemCell& card = makeCard();
        card.configure(*textFromApp(), SizeClass::Regular, historyContext(), 1);
        ItemCellSelectionView& ring = card.selectionView();
        // A palette colour is dynamic, so it is resolved against the ring itself, the same view
        // the later comparisons use.
        const QColor accent = TolvanUI::Palette::accent().resolved(&ring);
        EXPECT_EQ(ring.alpha(), 0);

        card.updateDimming(true);
        card.setSelected(true, TolvanUI::Animated::no);
        EXPECT_EQ(ring.alpha(), 1);
        EXPECT_EQ(ring.color().resolved(&ring), TolvanUI::grayscale(accent));

        card.updateDimming(false);
        EXPECT_EQ(ring.color().resolved(&ring), accent);
        EXPECT_EQ(ring.alpha(), 1);
        EXPECT_TRUE(card.isSelected());
        EXPECT_FALSE(card.isDimmed());

        card.setSelected(false, TolvanUI::Animated::no);
        EXPECT_EQ(ring.alpha(), 0) << "hidden at once without animation";
    });
}

TEST_F(ItemCellTest, RingFadesInOverATenthOfASecond)
{
    withStore([&] {
        // The fade is stepped by hand, so the alpha can be read in mid-animation without waiting
        // on real time.
        Platform::ManualAnimationTimebase timebase;
        ItemCell& card = makeCard();
        ItemCellSelectionView& ring = card.selectionView();
        card.setSelected(true, TolvanUI::Animated::yes);
        // The target is set at once, while the visible alpha still has to travel there.
        EXPECT_EQ(ring.targetAlpha(), 1);
        timebase.advance(0.05);
        EXPECT_GT(ring.alpha(), 0);
        EXPECT_LT(ring.alpha(), 1);
        // The steps add up to 0.05 + 0.06 = 0.11 seconds, just past the tenth of a second, so the
        // end value is reached exactly and not merely approached.
        timebase.advance(0.06);
        EXPECT_EQ(ring.alpha(), 1);
    });
}

TEST_F(ItemCellTest, RingLiesBeyondTheCardAndFollowsIt)
{
    withStore([&] {
        ItemCell& card = makeCard();
        ItemCellSelectionView& ring = card.selectionView();
        EXPECT_TRUE(host().findChildren<ItemCellSelectionView*>(Qt::FindDirectChildrenOnly).contains(&ring))
            << "a sibling of the card";
        // The ring extends 4 beyond the card on each side, which makes it 8 wider and 8 taller.
        // After the move to (40, 12) its top left corner has to be at (36, 8).
        EXPECT_EQ(ring.geometry(), card.geometry().adjusted(-4, -4, 4, 4));
        card.move(40, 12);
        EXPECT_EQ(ring.geometry(), card.geometry().adjusted(-4, -4, 4, 4));
        // As a sibling the ring is not hidden by Qt together with the card, so the card has to
        // pass its own hiding on.
        card.hide();
        EXPECT_TRUE(ring.isHidden());
    });
}

// What the indicator shows for the modifiers held, the card's number and
// the two settings.
struct IndicatorCase {
    // Also becomes the suffix of the test's name, so it has to be unique within the table and made
    // of letters, digits and underscores.
    const char* name;
    std::uint64_t held;
    std::optional<int> index;
    // Empty means that nothing is written and the setting's default applies. The rows expect Shift
    // for plain text and kCommand for the number, which the row names call ctrl.
    std::optional<std::uint64_t> plainTextSetting;
    std::optional<std::uint64_t> quickZorirSetting;
    bool showsPlainText;
    bool showsNumber;
};

// The two parts are decided independently, and the number also needs an index. With Shift and
// kCommand held, card 3 shows both parts, but a card without an index shows plain text only. A
// setting of several flags needs all of them: Shift alone does not satisfy Shift plus Option.
const IndicatorCase kIndicatorCases[] = {
    { "nothing_held", 0, 3, {}, {}, false, false },
    { "shift_and_ctrl_on_card_3", ModifierFlags::kShift | ModifierFlags::kCommand, 3, {}, {}, true, true },
    { "ctrl_alone", ModifierFlags::kCommand, 3, {}, {}, false, true },
    { "shift_alone", ModifierFlags::kShift, 3, {}, {}, true, false },
    { "ctrl_without_a_number", ModifierFlags::kCommand, {}, {}, {}, false, false },
    { "shift_and_ctrl_without_a_number", ModifierFlags::kShift | ModifierFlags::kCommand, {}, {}, {}, true, false },
    { "alt_set_for_quick_zorir", ModifierFlags::kOption, 2, {}, ModifierFlags::kOption, false, true },
    { "ctrl_no_longer_quick_zorir", ModifierFlags::kCommand, 2, {}, ModifierFlags::kOption, false, false },
    { "plain_text_needs_every_flag", ModifierFlags::kShift, 2, ModifierFlags::kShift | ModifierFlags::kOption, {},
        false, false },
    { "plain_text_with_every_flag", ModifierFlags::kShift | ModifierFlags::kOption, 2,
        ModifierFlags::kShift | ModifierFlags::kOption, {}, true, false },
};

class ShortcutIndicatorTest : public CardTest, public testing::WithParamInterface<IndicatorCase> { };

TEST_P(ShortcutIndicatorTest, ShowsWhatTheHeldModifiersAskFor)
{
    const IndicatorCase& row = GetParam();
    withStore([&] {
        ItemCell& card = makeCard();
        card.configure(*textFromApp(), SizeClass::Regular, historyContext(), row.index);
        // Settings are read at each change, so they may change after the card is made.
        if (row.plainTextSetting)
            Settings::write(*defaults, Settings::plainTextModeModifierFlags(), ModifierFlags { *row.plainTextSetting });
        if (row.quickZorirSetting)
            Settings::write(*defaults, Settings::quickZorirModifierFlags(), ModifierFlags { *row.quickZorirSetting });

        Platform::Event event;
        event.type = Platform::EventType::FlagsChanged;
        event.modifierFlags = row.held;
        // The card only observes the modifiers. If dispatch reported the event as consumed, it
        // would not travel on to other receivers.
        EXPECT_FALSE(Platform::LocalEventMonitors::shared().dispatch(event)) << "the event is passed on";

        ItemCellShortcutIndicatorView& indicator = card.shortcutView();
        EXPECT_EQ(!indicator.plainTextIndicator().isHidden(), row.showsPlainText);
        EXPECT_EQ(!indicator.quickZorirIndicator().isHidden(), row.showsNumber);
        EXPECT_EQ(!indicator.isHidden(), row.showsPlainText || row.showsNumber);
        // The text follows the index even when the number is hidden: in the nothing_held row it is
        // already "3". Without an index it is empty.
        EXPECT_EQ(indicator.quickZorirIndicator().text(), row.index ? QString::number(*row.index) : QString());

        event.modifierFlags = 0;
        Platform::LocalEventMonitors::shared().dispatch(event);
        EXPECT_TRUE(indicator.isHidden()) << "releasing every key hides it";
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, ShortcutIndicatorTest, testing::ValuesIn(kIndicatorCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ItemCellTest, ReleasedCardLeavesNoMonitor)
{
    withStore([&] {
        // Counts are compared with this starting value, so monitors registered elsewhere do not
        // disturb the test.
        const std::size_t before = Platform::LocalEventMonitors::shared().count();
        {
            // The card lives on the stack in its own block. Construction alone adds one monitor,
            // without configure, and leaving the block destroys the card, which has to take the
            // monitor away again.
            ItemCell card(environment());
            EXPECT_EQ(Platform::LocalEventMonitors::shared().count(), before + 1);
        }
        EXPECT_EQ(Platform::LocalEventMonitors::shared().count(), before);
    });
}

// A card's colour decides the appearance its dynamic colours resolve in.
struct AppearanceCase {
    const char* name;
    QColor cardColor;
    bool isDark;
};

// Besides the two extremes there is one saturated colour on each side, so the decision is not
// tested with black and white alone.
const AppearanceCase kAppearanceCases[] = {
    { "black_card_is_dark", QColor(0, 0, 0), true },
    { "dark_blue_card_is_dark", QColor(0x1a, 0x23, 0x7e), true },
    { "white_card_is_light", QColor(255, 255, 255), false },
    { "yellow_card_is_light", QColor(0xff, 0xeb, 0x3b), false },
};

class CardAppearanceTest : public CardTest, public testing::WithParamInterface<AppearanceCase> { };

TEST_P(CardAppearanceTest, ResolvesDynamicColoursForItsOwnColour)
{
    const AppearanceCase& row = GetParam();
    withStore([&] {
        ItemCell& card = makeCard();
        // The window's own appearance is the opposite one, so the card's shows.
        Platform::setAppearanceOverride(card.parentWidget(),
            row.isDark ? Platform::AppearanceName::Aqua : Platform::AppearanceName::DarkAqua);
        card.setBackgroundColor(Platform::Color(row.cardColor));

        QWidget& content = card.contentView();
        EXPECT_EQ(Platform::Appearance::of(&content).isDark(), row.isDark);
        // The palette colour resolved through the content view must equal the one resolved
        // directly in this appearance, which shows that the view's appearance really reaches its
        // dynamic colours.
        const Platform::Appearance expected(row.isDark ? Platform::AppearanceName::DarkAqua : Platform::AppearanceName::Aqua);
        EXPECT_EQ(TolvanUI::Palette::primaryContent().resolved(&content),
            TolvanUI::Palette::primaryContent().resolved(expected));
        // The colour is optional and dereferenced on the next line, so the test stops here if it
        // is missing.
        ASSERT_TRUE(card.cardView().backgroundColor());
        EXPECT_EQ(card.cardView().backgroundColor()->resolved(&content), row.cardColor);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, CardAppearanceTest, testing::ValuesIn(kAppearanceCases),
    [](const auto& row) { return std::string(row.param.name); });

// Where the content starts, per size class and whether the kind fills the
// card in compact.
struct ContentCase {
    const char* name;
    SizeClass sizeClass;
    bool fullsize;
    double headerHeight;
    double contentTop;
};

// The fullsize flag counts only in compact. The regular row sets it and still starts its content
// at 52, below the header, while compact moves from 32 to 0 and lets the content run beneath a
// header that stays 32 high.
const ContentCase kContentCases[] = {
    { "large", SizeClass::Large, false, 56, 56 },
    { "regular", SizeClass::Regular, true, 52, 52 },
    { "small", SizeClass::Small, false, 48, 48 },
    { "compact", SizeClass::Compact, false, 32, 32 },
    { "compact_fullsize", SizeClass::Compact, true, 32, 0 },
};

class CardContentTest : public CardTest, public testing::WithParamInterface<ContentCase> { };

TEST_P(CardContentTest, PlacesHeaderAndContent)
{
    const ContentCase& row = GetParam();
    withStore([&] {
        ItemCell& card = makeCard();
        card.setIsCompactContentFullsize(row.fullsize);
        card.configure(*textFromApp(), row.sizeClass, historyContext(), std::nullopt);
        layOut();
        EXPECT_EQ(card.appliedLayout(), (ItemCell::Layout { row.contentTop, row.headerHeight }));
        EXPECT_EQ(card.headerView().geometry().height(), row.headerHeight);
        EXPECT_EQ(card.contentView().geometry().top(), row.contentTop);
        // QRect::bottom is top + height - 1, hence the - 1 for content that reaches the card's
        // lower edge.
        EXPECT_EQ(card.contentView().geometry().bottom(), card.cardView().height() - 1);
        const QRect indicator = card.shortcutView().geometry();
        // Both bottoms carry the same offset of one, so it cancels out and 8 is the real gap. The
        // same holds for the right edges.
        EXPECT_EQ(card.contentView().geometry().bottom() - indicator.bottom(), 8);
        EXPECT_EQ(card.contentView().geometry().right() - indicator.right(), 8);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, CardContentTest, testing::ValuesIn(kContentCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ItemCellTest, AnimationFramesChangeConstantsOnly)
{
    withStore([&] {
        ItemCell& card = makeCard();
        card.configure(*textFromApp(), SizeClass::Large, historyContext(), std::nullopt);
        layOut();
        // The objects are collected after configure and layout, so views made by those steps do
        // not count as made by the frames.
        const std::vector<QObject*> before = [&] {
            const auto found = card.findChildren<QObject*>();
            return std::vector<QObject*>(found.begin(), found.end());
        }();
        for (double progress : { 0.0, 0.25, 0.5, 0.75, 1.0 })
            card.transition(SizeClass::Large, SizeClass::Small, progress);
        // The last frame has progress 1.0 and must land exactly on the layout that belongs to the
        // small class, with no remainder from interpolation.
        EXPECT_EQ(card.appliedLayout(), card.layout(SizeClass::Small));
        const auto after = card.findChildren<QObject*>();
        EXPECT_EQ(static_cast<std::size_t>(after.size()), before.size()) << "no view is made during frames";
    });
}

} // namespace
} // namespace Tolvan::CardTesting
