/*
 * Checks that the texts on a colour card stand out from its colour and that the colour fills a
 * compact card. A table row gives a colour, its code and whether dark text suits it. The test
 * configures one card in the regular and then the compact size, and measures contrast from the
 * colours as resolved for the widgets.
 */
#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/ColorItemCell.h>
#include <TolvanApp/Cards/ItemCellDateLabel.h>
#include <TolvanApp/Cards/ItemCellShortcutIndicatorView.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Palette.h>

#include <QLabel>

namespace Tolvan::CardTesting {
namespace {

using ColorItemCellTest = CardKindTest;

struct ColourCase {
    const char* name;
    QColor colour;
    // The text expected on the card: a # and two upper-case hex digits per channel, so (0x1c,
    // 0x64, 0xbf) reads #1C64BF.
    const char* code;
    // True where the light appearance, with its dark text, is expected.
    bool takesDarkText;
};

// White and black, and the colours of middle lightness where neither the
// kit's dark nor its light greys stand out on their own.
const ColourCase kColours[] = {
    { "white", Qt::white, "#FFFFFF", true },
    { "black", Qt::black, "#000000", false },
    { "purple", QColor(0x80, 0x40, 0xc0), "#8040C0", false },
    { "mid_blue", QColor(0x3f, 0x8f, 0xbf), "#3F8FBF", true },
    { "header_blue", QColor(0x1c, 0x64, 0xbf), "#1C64BF", false },
    { "orange", QColor(0xff, 0x95, 0x00), "#FF9500", true },
    { "mid_grey", QColor(0x80, 0x80, 0x80), "#808080", true },
    { "green", QColor(0x34, 0xc7, 0x59), "#34C759", true },
};

// Stands in the namespace of ColourCase so that GoogleTest finds it by argument-dependent lookup
// and names the row in a failure.
void PrintTo(const ColourCase& row, std::ostream* out) { *out << row.name; }

// CardKindTest already derives from testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class ColorItemCellColourTest : public CardKindTest, public testing::WithParamInterface<ColourCase> { };

// The card takes the appearance whose text stands out more on its colour,
// and every text on it (the code, and in the compact size the header's
// title and date, and the quick-paste number) reads at 4.5 : 1 or more.
TEST_P(ColorItemCellColourTest, EveryTextReadsOnItsColour)
{
    const ColourCase& row = GetParam();
    withCards([&] {
        ColorItemCell& card = makeCard<ColorItemCell>();
        // Compact has to come last, because the title and date checks after the loop read the card
        // as this loop leaves it. The second pass also covers configuring a card that is already
        // in use.
        for (const SizeClass size : { SizeClass::Regular, SizeClass::Compact }) {
            card.configure(*colorItem(row.colour), size, historyContext(), 1);
            EXPECT_EQ(card.colorLabel().text(), row.code);
            EXPECT_EQ(card.backgroundColor()->resolved(&card), row.colour);
            // A dark appearance brings light text, hence the negation: black has takesDarkText
            // false, so isDark() must be true.
            EXPECT_EQ(Platform::Appearance::of(&card).isDark(), !row.takesDarkText);
            const QColor code = card.colorLabel().textColor().resolved(&card.colorLabel());
            // QColor's lightness runs from 0 to 255, and a value in the lower half counts as dark
            // text here.
            EXPECT_EQ(code.lightness() < 128, row.takesDarkText);
            EXPECT_GE(TolvanUI::contrastRatio(code, row.colour), TolvanUI::kLegibleContrastRatio) << "the code";
            const QLabel& number = card.shortcutView().quickZorirIndicator();
            EXPECT_GE(TolvanUI::contrastRatio(number.palette().color(QPalette::WindowText), row.colour),
                TolvanUI::kLegibleContrastRatio) << "the quick-paste number";
        }
        ItemCellHeaderView& header = card.headerView();
        const QColor title = header.titleLabel().textField().textColor().resolved(&header);
        const QColor date = header.dateLabel().textColor().resolved(&header);
        EXPECT_GE(TolvanUI::contrastRatio(title, row.colour), TolvanUI::kLegibleContrastRatio) << "the compact title";
        EXPECT_GE(TolvanUI::contrastRatio(date, row.colour), TolvanUI::kLegibleContrastRatio) << "the compact date";
    });
}

INSTANTIATE_TEST_SUITE_P(Colours, ColorItemCellColourTest, testing::ValuesIn(kColours),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ColorItemCellTest, FillsTheWholeCompactCardUnderAClearHeader)
{
    withCards([&] {
        ColorItemCell& card = makeCard<ColorItemCell>();
        card.configure(*colorItem(Qt::red), SizeClass::Compact, historyContext(), std::nullopt);
        // With an offset of 0 the content starts at the card's top edge, so the colour also lies
        // behind the header, whose transparent style lets it through.
        EXPECT_EQ(card.appliedLayout().contentViewTopOffset, 0);
        EXPECT_EQ(card.headerView().compactStyle(), ItemCell::HeaderView::CompactStyle::transparent(false));
        layOut();
        // QRect::center() gives whole pixels while half the height can end in .5, so a difference
        // of one pixel is allowed.
        EXPECT_NEAR(card.colorLabel().geometry().center().y(), card.contentView().height() / 2.0, 1.0);
    });
}

} // namespace
} // namespace Tolvan::CardTesting
