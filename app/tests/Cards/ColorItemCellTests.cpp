#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/ColorItemCell.h>

#include <TolvanUI/Palette.h>

namespace Tolvan::CardTesting {
namespace {

using ColorItemCellTest = CardKindTest;

// The code is drawn in the primary content colour as the card's own
// appearance resolves it: dark on a white card, light on a black one.
TEST_F(ColorItemCellTest, ShowsItsCodeReadablyOnItsColour)
{
    withCards([&] {
        ColorItemCell& card = makeCard<ColorItemCell>();
        const struct {
            QColor colour;
            const char* code;
            bool dark;
        } rows[] = { { Qt::white, "#FFFFFF", false }, { Qt::black, "#000000", true }, { QColor(0x80, 0x40, 0xc0), "#8040C0", true } };
        for (const auto& row : rows) {
            card.configure(*colorItem(row.colour), SizeClass::Regular, historyContext(), std::nullopt);
            SCOPED_TRACE(row.code);
            EXPECT_EQ(card.colorLabel().text(), row.code);
            EXPECT_EQ(card.backgroundColor()->resolved(&card), row.colour);
            EXPECT_EQ(Platform::Appearance::of(&card).isDark(), row.dark);
            const QColor text = card.colorLabel().textColor().resolved(&card.colorLabel());
            EXPECT_EQ(text, TolvanUI::Palette::primaryContent().resolved(Platform::Appearance(
                              row.dark ? Platform::AppearanceName::DarkAqua : Platform::AppearanceName::Aqua)));
            EXPECT_EQ(text.lightness() > 128, row.dark);
        }
    });
}

TEST_F(ColorItemCellTest, FillsTheWholeCompactCardUnderAClearHeader)
{
    withCards([&] {
        ColorItemCell& card = makeCard<ColorItemCell>();
        card.configure(*colorItem(Qt::red), SizeClass::Compact, historyContext(), std::nullopt);
        EXPECT_EQ(card.appliedLayout().contentViewTopOffset, 0);
        EXPECT_EQ(card.headerView().compactStyle(), ItemCell::HeaderView::CompactStyle::transparent(false));
        layOut();
        EXPECT_NEAR(card.colorLabel().geometry().center().y(), card.contentView().height() / 2.0, 1.0);
    });
}

} // namespace
} // namespace Tolvan::CardTesting
