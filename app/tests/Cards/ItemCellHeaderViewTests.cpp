/*
 * Checks the header bar of an item card: its layout for each size class and style, its colours,
 * icon, title editing and date. The tests run inside withStore, where they make a card, prepare an
 * item, configure the card with it and read the header's views. Configure brings the item's state
 * into the header, so titles, icons, timestamps and pinboards are set before it, and a later
 * change needs another configure or an explicit update. Time moves just when a test advances the
 * scheduler or the clock, which makes the date checks exact. Wider sets of cases are tables of
 * rows, with the row's name as the test's name.
 */
#include "CardTestSupport.h"

#include <TolvanApp/Cards/CardIcons.h>
#include <TolvanApp/Cards/ItemCellDateLabel.h>
#include <TolvanApp/Cards/ItemCellHeaderView.h>
#include <TolvanApp/Cards/ItemCellTitleLabel.h>

#include <TolvanCore/Application.h>
#include <TolvanCore/ImageProcessing.h>
#include <TolvanCore/ItemDateFormatter.h>
#include <TolvanCore/Pinboard.h>

#include <TolvanUI/ColorOperations.h>
#include <TolvanUI/Fonts.h>
#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/Palette.h>

#include <Platform/AnimatedProperties.h>

#include <QKeyEvent>
#include <QLabel>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace Tolvan::CardTesting {
namespace {

using CompactStyle = ItemCellHeaderView::CompactStyle;
using HeaderLayout = ItemCellHeaderView::Layout;
using TolvanUI::StackView;

const Platform::Color kWhite(Qt::white);
const Platform::Color kClear(Qt::transparent);
// The large classes' text on the test application's light blue, and on the
// red of the test pinboard: white would stay under 4 : 1 on both.
const Platform::Color kDarkTitle(Qt::black);
const Platform::Color kDarkDate(Qt::black);

// Every field of a header layout, as the size class and style ask.
struct LayoutCase {
    const char* name;
    SizeClass sizeClass;
    CompactStyle style;
    bool pinned;
    // Made in the test: fonts need the application.
    std::function<HeaderLayout()> expected;
};

// Builds the expected layout of a large, regular or small header; these differ in the icon's
// height and the labels' offset alone. The offset follows the icon as 14 less its height: 84 gives
// -70, 80 gives -66 and 76 gives -62. A pinned item shows no application icon, so its labels need
// no room for one and labelsOffset is ignored in favour of -12.
HeaderLayout large(double iconHeight, double labelsOffset, bool pinned)
{
    return { .pinboardColorAlpha = 1,
        .gradientAlpha = 0,
        .separatorAlpha = 0,
        .separatorColor = kClear,
        .appIconAlpha = pinned ? 0.0 : 1.0,
        .appIconHeight = iconHeight,
        .appIconXOffset = 14,
        .titleFont = TolvanUI::medium(TolvanUI::Fonts::title3()),
        .titleColor = kDarkTitle,
        .dateCompact = false,
        .dateColor = kDarkDate,
        .labelsStackXOffset = pinned ? -12 : labelsOffset,
        .labelsStackConfiguration = { Qt::Vertical, StackView::Alignment::Leading, 0 } };
}

// Builds the expected layout of a compact header, which has three forms: gradient, transparent
// with a separator and transparent without. The last two share the separator alpha of 0.45 and
// differ in the colour, which is clear when no separator is wanted. Pinning changes nothing here,
// so there is no parameter for it: the icon keeps its alpha of 0.9 and is hidden as a view
// instead.
HeaderLayout compact(CompactStyle style)
{
    const bool gradient = style.kind == CompactStyle::Kind::Gradient;
    return { .pinboardColorAlpha = 0,
        .gradientAlpha = gradient ? 1.0 : 0.0,
        .separatorAlpha = gradient ? 0.0 : 0.45,
        .separatorColor = style == CompactStyle::transparent(true) ? TolvanUI::Palette::quaternaryContent() : kClear,
        .appIconAlpha = 0.9,
        .appIconHeight = 20,
        .appIconXOffset = -6,
        .titleFont = TolvanUI::semibold(TolvanUI::Fonts::headline()),
        .titleColor = gradient ? kWhite.withAlpha(0.85) : TolvanUI::Palette::primaryContent(),
        .dateCompact = true,
        .dateColor = gradient ? kWhite.withAlpha(0.55) : TolvanUI::Palette::secondaryContent(),
        .labelsStackXOffset = -30,
        .labelsStackConfiguration = { Qt::Horizontal, StackView::Alignment::CenterY, 2 } };
}

std::vector<LayoutCase> layoutCases()
{
    // The style matters to the compact class alone. The small row takes a transparent style and
    // still expects the common large layout, which shows that the other classes ignore it.
    const CompactStyle anyStyle = CompactStyle::gradient();
    return {
        { "large", SizeClass::Large, anyStyle, false, [] { return large(84, -70, false); } },
        { "regular", SizeClass::Regular, anyStyle, false, [] { return large(80, -66, false); } },
        { "small", SizeClass::Small, CompactStyle::transparent(true), false, [] { return large(76, -62, false); } },
        { "large_pinned", SizeClass::Large, anyStyle, true, [] { return large(84, -70, true); } },
        { "regular_pinned", SizeClass::Regular, anyStyle, true, [] { return large(80, -66, true); } },
        { "small_pinned", SizeClass::Small, anyStyle, true, [] { return large(76, -62, true); } },
        { "compact_gradient", SizeClass::Compact, CompactStyle::gradient(), false, [] { return compact(CompactStyle::gradient()); } },
        { "compact_separator", SizeClass::Compact, CompactStyle::transparent(true), false,
            [] { return compact(CompactStyle::transparent(true)); } },
        { "compact_no_separator", SizeClass::Compact, CompactStyle::transparent(false), false,
            [] { return compact(CompactStyle::transparent(false)); } },
        { "compact_gradient_pinned", SizeClass::Compact, CompactStyle::gradient(), true,
            [] { return compact(CompactStyle::gradient()); } },
    };
}

// CardTest is already a GoogleTest fixture, so the parameter comes in through WithParamInterface;
// TestWithParam would bring a second Test base.
class HeaderLayoutTest : public CardTest, public testing::WithParamInterface<LayoutCase> { };

TEST_P(HeaderLayoutTest, GivesEveryFieldAndAppliesIt)
{
    const LayoutCase& row = GetParam();
    const HeaderLayout expected = row.expected();
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        if (row.pinned)
            item->addToList(*pinboard(Qt::red));
        // The pin and the style are in place before configure, since configure applies the layout
        // the checks below read.
        card.setPreferredCompactHeaderStyle(row.style);
        card.configure(*item, row.sizeClass, historyContext(), std::nullopt);
        ItemCellHeaderView& header = card.headerView();

        EXPECT_EQ(header.layout(row.sizeClass), expected);
        // A header has no applied layout until one has been set, so this stops before the value is
        // read. A failed ASSERT leaves the enclosing lambda alone, and withStore still gets to
        // finish.
        ASSERT_TRUE(header.appliedLayout());
        EXPECT_EQ(*header.appliedLayout(), expected);
        // The views are read as well as the recorded layout, so a field that is recorded but not
        // handed on to its view fails here.
        EXPECT_DOUBLE_EQ(Platform::alpha(header.backgroundView()), expected.pinboardColorAlpha);
        EXPECT_DOUBLE_EQ(Platform::alpha(header.separatorView()), expected.separatorAlpha);
        EXPECT_DOUBLE_EQ(Platform::alpha(header.gradientView()), expected.gradientAlpha);
        EXPECT_EQ(header.titleLabel().textField().font(), expected.titleFont);
        EXPECT_EQ(header.titleLabel().textField().textColor(), expected.titleColor);
        EXPECT_EQ(header.dateLabel().isCompact(), expected.dateCompact);
        EXPECT_EQ(header.labelsStackView().orientation(), expected.labelsStackConfiguration.orientation);
        // Which of the two icons shows depends on the pin and not on an alpha. A pinned compact
        // header expects an icon alpha of 0.9 and yet a hidden application icon.
        EXPECT_EQ(header.appIconView().isHidden(), row.pinned);
        EXPECT_EQ(header.pinboardIconView().isHidden(), !row.pinned);
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, HeaderLayoutTest, testing::ValuesIn(layoutCases()),
    [](const auto& row) { return std::string(row.param.name); });

// Every colour a header bar can take: the pinboard palette, the
// applications' known colours, the grey of an application whose icon gives
// none, and the neutral grey of an item without either, light and dark.
struct HeaderColourCase {
    std::string name;
    QColor fill;
};

void PrintTo(const HeaderColourCase& row, std::ostream* out) { *out << row.name; }

// Gathers the rows from the program's own tables, so a colour added to the palette or to the known
// applications is tested without a change here.
std::vector<HeaderColourCase> headerColourCases()
{
    std::vector<HeaderColourCase> rows;
    const std::vector<QColor>& palette = TolvanCore::Pinboard::palette();
    for (std::size_t i = 0; i < palette.size(); ++i)
        rows.push_back({ "pinboard_" + std::to_string(i), palette[i] });
    const auto& known = TolvanCore::Application::knownColors();
    for (auto entry = known.begin(); entry != known.end(); ++entry) {
        std::string name = "app_" + entry.key().toStdString();
        // GoogleTest accepts letters, digits and underscores in a test name, so "app_a.b-c"
        // becomes "app_a_b_c". Two keys that differ in punctuation alone would end up with one
        // name, which it refuses. The cast is needed because isalnum is undefined for a negative
        // char.
        std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
        // fromRgb ignores the alpha bits, so the fill is opaque whatever the table's number holds
        // there.
        rows.push_back({ name, QColor::fromRgb(static_cast<QRgb>(entry.value())) });
    }
    rows.push_back({ "icon_without_colour", TolvanCore::platformGrayColor() });
    for (const auto& [name, appearance] : { std::pair { "neutral_light", Platform::AppearanceName::Aqua },
             std::pair { "neutral_dark", Platform::AppearanceName::DarkAqua } })
        rows.push_back({ name, TolvanUI::Palette::neutralGray().resolved(Platform::Appearance(appearance)) });
    // Sorting keeps the order of the tests independent of how the table of known colours is
    // iterated. Names compare as text, so pinboard_10 comes before pinboard_2.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return rows;
}

class HeaderContrastTest : public CardTest, public testing::WithParamInterface<HeaderColourCase> { };

TEST_P(HeaderContrastTest, TitleAndDateAreLegibleOnTheBar)
{
    const QColor fill = GetParam().fill;
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = text(QStringLiteral("Some text"));
        // Each fill is brought in as the colour of a pinboard, the applications' and the neutral
        // ones too, because the bar of a pinned item takes its pinboard's colour. One path thus
        // serves the whole table.
        item->addToList(*pinboard(fill));
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        ItemCellHeaderView& header = card.headerView();
        ASSERT_TRUE(header.backgroundView().backgroundColor());
        // As stored: eight bits a channel, rounded down.
        const QColor bar = header.backgroundView().backgroundColor()->resolved(&header);
        // One step of rounding in each of three channels adds up to 3 at most. A larger gap means
        // the bar shows some other colour, and the contrast measured below would say nothing about
        // this row.
        ASSERT_LE(std::abs(bar.red() - fill.red()) + std::abs(bar.green() - fill.green()) + std::abs(bar.blue() - fill.blue()), 3);

        const QColor title = header.titleLabel().textField().textColor().resolved(&header);
        const QColor date = header.dateLabel().textColor().resolved(&header);
        EXPECT_GE(TolvanUI::contrastRatio(title, bar), TolvanUI::kLegibleContrastRatio);
        EXPECT_GE(TolvanUI::contrastRatio(date, bar), TolvanUI::kLegibleContrastRatio);
        // A light fill must get dark text on top of the contrast rule. For other fills the
        // contrast alone decides, and the text may be either light or dark.
        if (TolvanUI::isLight(fill)) {
            EXPECT_FALSE(TolvanUI::isLight(title)) << "dark text on a light bar";
            EXPECT_FALSE(TolvanUI::isLight(date));
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Colours, HeaderContrastTest, testing::ValuesIn(headerColourCases()),
    [](const auto& row) { return row.param.name; });

using HeaderTest = CardTest;

TEST_F(HeaderTest, RecolouredPinboardTurnsTheTextDark)
{
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = text(QStringLiteral("Some text"));
        // By the usual luminance formula white stands at about 16 : 1 on this navy, but below 2 :
        // 1 on the yellow set further down, where black reaches about 12 : 1. The text therefore
        // has to change sides.
        TolvanCore::Pinboard* board = pinboard(QColor(0, 0, 128));
        item->addToList(*board);
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        ItemCellHeaderView& header = card.headerView();
        EXPECT_EQ(header.titleLabel().textField().textColor().resolved(&header), QColor(Qt::white));

        board->setColor(QColor(0xF8, 0xB9, 0x2E));
        // The card is not configured again: this one call has to bring the bar's new colour and
        // the text colours that depend on it.
        header.updateAccentColor(*item);
        EXPECT_EQ(header.titleLabel().textField().textColor().resolved(&header), QColor(Qt::black));
        // rgb() leaves the alpha out, so a translucent black passes for the date, while the title
        // above must match in alpha too.
        EXPECT_EQ(header.dateLabel().textColor().resolved(&header).rgb(), QColor(Qt::black).rgb());
    });
}

TEST_F(HeaderTest, TransitionMovesAlphasAndIconAndSwitchesTheRestAtTheFirstFrame)
{
    withStore([&] {
        ItemCell& card = makeCard();
        card.configure(*textFromApp(), SizeClass::Regular, historyContext(), std::nullopt);
        ItemCellHeaderView& header = card.headerView();
        const HeaderLayout regular = header.layout(SizeClass::Regular);
        const HeaderLayout compactLayout = header.layout(SizeClass::Compact);

        // Progress 0 is the frame that separates the two kinds of field: what is blended still has
        // the regular value, and what is switched already has the compact one.
        card.transition(SizeClass::Regular, SizeClass::Compact, 0);
        HeaderLayout start = *header.appliedLayout();
        EXPECT_DOUBLE_EQ(start.pinboardColorAlpha, regular.pinboardColorAlpha);
        EXPECT_DOUBLE_EQ(start.appIconHeight, regular.appIconHeight);
        EXPECT_DOUBLE_EQ(start.appIconXOffset, regular.appIconXOffset);
        // Fonts, colours and the one-line arrangement are the target's from the first frame.
        EXPECT_EQ(start.titleFont, compactLayout.titleFont);
        EXPECT_EQ(start.titleColor, compactLayout.titleColor);
        EXPECT_EQ(header.labelsStackView().orientation(), Qt::Horizontal);
        // The card's own layout has nothing that switches early, so at progress 0 it equals the
        // regular layout as a whole, unlike the header's.
        EXPECT_EQ(card.appliedLayout(), card.layout(SizeClass::Regular));
        EXPECT_DOUBLE_EQ(header.shownIconSide(), 80);

        card.transition(SizeClass::Regular, SizeClass::Compact, 0.4);
        EXPECT_DOUBLE_EQ(header.shownIconSide(), 80) << "the icon is re-scaled only past the midpoint";

        card.transition(SizeClass::Regular, SizeClass::Compact, 0.6);
        const HeaderLayout& middle = *header.appliedLayout();
        // The blend is start * 0.4 + target * 0.6. The bar's alpha goes from 1 to 0 and gives 0.4,
        // the icon's height is 32 + 12 = 44, its offset 5.6 - 3.6 = 2, and the header's height
        // 20.8 + 19.2 = 40.
        EXPECT_NEAR(middle.pinboardColorAlpha, 0.4, 1e-9);
        EXPECT_NEAR(middle.appIconHeight, 80 * 0.4 + 20 * 0.6, 1e-9);
        EXPECT_NEAR(middle.appIconXOffset, 14 * 0.4 - 6 * 0.6, 1e-9);
        EXPECT_NEAR(Platform::alpha(header.backgroundView()), 0.4, 1e-6);
        // Past the midpoint the pixmap is already the compact one of 20 points, although the
        // blended height is still 44. Switching once spares a new scaling on each frame.
        EXPECT_DOUBLE_EQ(header.shownIconSide(), 20);
        ASSERT_FALSE(header.appIconView().pixmap().isNull());
        EXPECT_EQ(header.appIconView().pixmap().deviceIndependentSize(), QSizeF(20, 20));
        EXPECT_NEAR(card.appliedLayout().headerViewHeight, 52 * 0.4 + 32 * 0.6, 1e-9);

        card.transition(SizeClass::Regular, SizeClass::Compact, 1);
        // The last frame must equal the compact layout exactly, without a tolerance, so that a
        // finished transition leaves the same state as configuring the card for that class.
        EXPECT_EQ(*header.appliedLayout(), compactLayout);
        EXPECT_EQ(card.appliedLayout(), card.layout(SizeClass::Compact));
    });
}

TEST_F(HeaderTest, IconIsScaledOncePerApplicationAndSize)
{
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* first = textFromApp();
        TolvanCore::TextSnippet* second = text(QStringLiteral("other"));
        // Two items now share one application, so the second card content has to find the icon
        // already scaled.
        second->setSourceApplication(first->sourceApplication());
        card.configure(*first, SizeClass::Large, historyContext(), std::nullopt);
        // The count is taken after the first configure, so the one scaling that is needed does not
        // enter the comparison, nor do those of earlier tests.
        const int scaled = CardIcons::scaleCount();
        card.configure(*second, SizeClass::Large, historyContext(), std::nullopt);
        card.configure(*first, SizeClass::Large, historyContext(), std::nullopt);
        // The record read again from the store is still the same icon.
        view().refresh(*first->sourceApplication(), Platform::MergeChanges::Discard);
        card.configure(*first, SizeClass::Large, historyContext(), std::nullopt);
        EXPECT_EQ(CardIcons::scaleCount(), scaled);

        QImage other(128, 128, QImage::Format_ARGB32);
        other.fill(Qt::magenta);
        first->sourceApplication()->setIcon(other);
        card.configure(*first, SizeClass::Large, historyContext(), std::nullopt);
        EXPECT_EQ(CardIcons::scaleCount(), scaled + 1) << "a new icon is scaled anew";
    });
}

// How large the icon's visible part is drawn in a regular header (80
// points, at a ratio of 1): the square it is stored in is fitted, a smaller
// picture in its middle keeps its own size, and nothing is drawn larger
// than it was stored.
struct IconDrawCase {
    const char* name;
    int stored; // the stored icon's side
    int visible; // its opaque square in the middle
    int expected; // the drawn opaque square
};

// A square fitted from 128 into 80 shrinks by 0.625, which makes 100 about 62 and would make 48
// just 30. A picture of up to 80 keeps its own size instead, so 80 stays 80 while 100 drops to 62.
// The 32 point icon is stored smaller than the square and stays at 32.
const IconDrawCase kIconDrawCases[] = {
    { "full_icon_fits_the_square", 128, 128, 80 },
    { "small_window_icon_keeps_its_size", 128, 48, 48 },
    { "picture_as_large_as_the_square_keeps_its_size", 128, 80, 80 },
    { "larger_picture_fits_with_its_square", 128, 100, 62 },
    { "small_stored_icon_never_grows", 32, 32, 32 },
};

// Measures the width between the outermost columns that hold a mostly opaque pixel, which is the
// side for the squares drawn here. The threshold of 128 leaves out the faint edge that smooth
// scaling adds. Columns 16 to 63 give 63 - 16 + 1 = 48; with no opaque pixel right stays at -1 and
// the result is 0.
int opaqueSide(const QImage& image)
{
    int left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right < left ? 0 : right - left + 1;
}

class HeaderIconTest
    : public CardTest
    , public testing::WithParamInterface<IconDrawCase> { };

TEST_P(HeaderIconTest, IsNeverDrawnAboveItsOwnSize)
{
    const IconDrawCase& row = GetParam();
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        QImage icon(row.stored, row.stored, QImage::Format_ARGB32);
        icon.fill(Qt::transparent);
        // Centres the opaque square: 48 within 128 starts at 40 and ends at 87. In a new row the
        // two sides should differ by an even number, or the square sits half a pixel off the
        // middle.
        const int inset = (row.stored - row.visible) / 2;
        for (int y = inset; y < inset + row.visible; ++y) {
            for (int x = inset; x < inset + row.visible; ++x)
                icon.setPixel(x, y, qRgb(0x20, 0x60, 0xc0));
        }
        item->sourceApplication()->setIcon(icon);
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        const QPixmap drawn = card.headerView().appIconView().pixmap();
        ASSERT_FALSE(drawn.isNull());
        // The pixmap covers the full 80 points even when the picture in it is smaller; the rest is
        // transparent margin. Its size therefore cannot show how large the icon is drawn, and the
        // pixels have to be measured.
        EXPECT_EQ(drawn.deviceIndependentSize(), QSizeF(80, 80));
        EXPECT_NEAR(opaqueSide(drawn.toImage()), row.expected, 1);
    });
}

INSTANTIATE_TEST_SUITE_P(Icons, HeaderIconTest, testing::ValuesIn(kIconDrawCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HeaderTest, AnApplicationWithoutAnIconShowsTheUnknownArtwork)
{
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        // The application is still there and just its icon is null, unlike the item further down
        // that has no application at all. Both must end at the same artwork.
        item->sourceApplication()->setIcon(QImage());
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        EXPECT_EQ(card.headerView().sourceAppIcon(), CardIcons::unknownAppIcon());
        EXPECT_FALSE(card.headerView().appIconView().pixmap().isNull());
    });
}

// Where the date, the dot and the icon show, by where the item is and what
// the list shows.
struct PlacementCase {
    const char* name;
    bool pinned;
    enum class List { History, ItsPinboard, Search } list;
    bool showsDate;
};

// An unpinned item shows its date in either list tried here. A pinned one shows it in the history
// but not in its pinboard or in a search.
const PlacementCase kPlacements[] = {
    { "history_item_in_history", false, PlacementCase::List::History, true },
    { "pinned_item_in_history", true, PlacementCase::List::History, true },
    { "pinned_item_in_its_pinboard", true, PlacementCase::List::ItsPinboard, false },
    { "pinned_item_in_search", true, PlacementCase::List::Search, false },
    { "history_item_in_search", false, PlacementCase::List::Search, true },
};

class HeaderPlacementTest : public CardTest, public testing::WithParamInterface<PlacementCase> { };

TEST_P(HeaderPlacementTest, ShowsDateDotAndIcon)
{
    const PlacementCase& row = GetParam();
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        TolvanCore::Pinboard* board = pinboard(QColor(0xff, 0x95, 0x00));
        if (row.pinned)
            item->addToList(*board);
        const TolvanCore::ItemCollectionContext context = row.list == PlacementCase::List::History ? historyContext()
            : row.list == PlacementCase::List::Search ? searchContext()
                                                      : TolvanCore::ItemCollectionContext::pinboard(*board);
        // The compact class puts the title and the date on one line, so the room a hidden date
        // might still take would show in the width of the labels.
        card.configure(*item, SizeClass::Compact, context, std::nullopt);
        ItemCellHeaderView& header = card.headerView();

        EXPECT_EQ(!header.dateLabel().isHidden(), row.showsDate);
        const int titleWidth = header.titleLabel().sizeHint().width();
        // With the date hidden the stack must be no wider than the title, so the spacing between
        // the two has to go as well.
        EXPECT_EQ(header.labelsStackView().sizeHint().width() > titleWidth, row.showsDate)
            << "a hidden date takes no room beside the title";
        EXPECT_EQ(header.isAppIconHidden(), row.pinned);
        EXPECT_EQ(!header.pinboardIconView().isHidden(), row.pinned);
        EXPECT_EQ(header.appIconView().isHidden(), row.pinned);
        // An unpinned item takes the colour of the test application; a pinned one takes its
        // board's, although it comes from the same application.
        const QColor expected = row.pinned ? board->color() : QColor(0x18, 0xa0, 0xfb);
        ASSERT_TRUE(header.backgroundView().backgroundColor());
        EXPECT_EQ(header.backgroundView().backgroundColor()->resolved(&header), expected);
        if (row.pinned) {
            const QImage dot = header.pinboardIconView().pixmap().toImage();
            ASSERT_FALSE(dot.isNull());
            EXPECT_EQ(header.pinboardIconView().pixmap().deviceIndependentSize(), QSizeF(13, 13));
            // The middle of the dot is read because its rim may be blended with the transparent
            // surroundings.
            EXPECT_EQ(dot.pixelColor(dot.width() / 2, dot.height() / 2).rgb(), board->color().rgb());
        }
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, HeaderPlacementTest, testing::ValuesIn(kPlacements),
    [](const auto& row) { return std::string(row.param.name); });

// A title too long for the header is cut; the date beside or below it and
// the labels' clearance of the icon are kept.
struct LongTitleCase {
    const char* name;
    SizeClass sizeClass;
    // The same distance as the labels' offset in the header layout with its sign turned: -66 for
    // regular and -30 for compact.
    double trailingClearance;
};

const LongTitleCase kLongTitleCases[] = {
    { "regular", SizeClass::Regular, 66 },
    { "compact", SizeClass::Compact, 30 },
};

class LongTitleTest : public CardTest, public testing::WithParamInterface<LongTitleCase> { };

TEST_P(LongTitleTest, IsCutAndKeepsTheDateWhole)
{
    const LongTitleCase& row = GetParam();
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        item->setTitle(QStringLiteral("A title far too long to fit on one line of the card's header"));
        card.configure(*item, row.sizeClass, historyContext(), std::nullopt);
        // The rectangles below mean something only once the layout has run with the long title in
        // place.
        layOut();
        ItemCellHeaderView& header = card.headerView();
        // The labels lie inside nested views, so their positions are mapped into the header before
        // they are compared with its width.
        const auto inHeader = [&](const QWidget& view) { return QRect(view.mapTo(&header, QPoint()), view.size()); };
        const QRect title = inHeader(header.titleLabel());
        const QRect date = inHeader(header.dateLabel());

        EXPECT_EQ(title.left(), 12);
        // QRect::right() is left + width - 1, so one is added to get the edge itself.
        EXPECT_LE(title.right() + 1, header.width() - row.trailingClearance);
        EXPECT_LE(date.right() + 1, header.width() - row.trailingClearance);
        EXPECT_GE(date.width(), header.dateLabel().sizeHint().width()) << "the date is never cut";
        // The size hint still asks for the whole title; a label narrower than its hint is what
        // shows that the text was cut.
        EXPECT_LT(title.width(), header.titleLabel().sizeHint().width()) << "the title is";
        EXPECT_EQ(header.titleLabel().textField().toolTip(), item->title()) << "and shows whole as its tool tip";
        EXPECT_GE(title.top(), 0);
        EXPECT_LE(date.bottom(), header.height());
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, LongTitleTest, testing::ValuesIn(kLongTitleCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(HeaderTest, ItemWithoutApplicationOrColourShowsTheUnknownIconOnNeutralGrey)
{
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = text(QStringLiteral("bare"));
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        ItemCellHeaderView& header = card.headerView();

        ASSERT_FALSE(CardIcons::unknownAppIcon().isNull()) << "the artwork is bundled";
        EXPECT_EQ(header.sourceAppIcon(), CardIcons::unknownAppIcon());
        EXPECT_FALSE(header.appIconView().pixmap().isNull());
        ASSERT_TRUE(header.backgroundView().backgroundColor());
        // The dynamic colour itself is compared, not one resolved for the current appearance, so a
        // bar holding a fixed grey would fail even if it looked the same now.
        EXPECT_EQ(*header.backgroundView().backgroundColor(), TolvanUI::Palette::neutralGray());
    });
}

class TitleEditTest : public CardTest {
protected:
    // The pointers are borrowed from the card made in withTitledCard and hold just while the body
    // runs. The commits are kept in the order they were reported.
    struct Edit {
        ItemCell* card;
        ItemCellTitleLabel* title;
        std::vector<QString> commits;
    };

    // Runs the body with a configured card titled "Groceries" and a log in place of the title's
    // commit callback. The callback holds a reference to the local edit, so it must be cleared
    // before that goes out of scope. An ASSERT that fails in the body returns from the body alone,
    // and the clearing still runs.
    void withTitledCard(const std::function<void(Edit&)>& body)
    {
        withStore([&] {
            ItemCell& card = makeCard();
            TolvanCore::TextSnippet* item = textFromApp();
            item->setTitle(QStringLiteral("Groceries"));
            card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
            Edit edit { &card, &card.headerView().titleLabel(), {} };
            edit.title->onCommitEditing = [&edit](const QString& text) { edit.commits.push_back(text); };
            body(edit);
            // The window's teardown ends any edit; the log goes with this scope.
            edit.title->onCommitEditing = {};
        });
    }

    // sendEvent delivers the key before it returns, so the caller can check the result at once and
    // the event can live on the stack.
    static void press(QWidget& widget, int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&widget, &event);
    }
};

TEST_F(TitleEditTest, ClickEditsOnlyTheSelectedCardsTitle)
{
    withTitledCard([&](Edit& edit) {
        click(*edit.title);
        EXPECT_FALSE(edit.title->isEditing()) << "the click selects the card instead";

        // The selection is made without animation, so the second click meets a card that is
        // already selected.
        edit.card->setSelected(true, TolvanUI::Animated::no);
        click(*edit.title);
        EXPECT_TRUE(edit.title->isEditing());
        EXPECT_TRUE(edit.commits.empty());
    });
}

TEST_F(TitleEditTest, EscapeRestoresAndReportsNothingReturnCommits)
{
    withTitledCard([&](Edit& edit) {
        ItemCellTitleTextField& field = edit.title->textField();
        edit.card->setSelected(true, TolvanUI::Animated::no);

        edit.title->beginEditing();
        field.setText(QStringLiteral("Shopping"));
        press(field, Qt::Key_Escape);
        EXPECT_FALSE(edit.title->isEditing());
        EXPECT_EQ(field.text(), "Groceries");
        EXPECT_TRUE(edit.commits.empty());

        // The second round uses the same field and log. An edit that Escape had left half open, or
        // had reported, would show up in the commits below.
        edit.title->beginEditing();
        field.setText(QStringLiteral("Shopping"));
        press(field, Qt::Key_Return);
        EXPECT_FALSE(edit.title->isEditing());
        // Comparing the whole list also shows that Return reports once, and that ending the edit
        // does not report the text a second time.
        EXPECT_EQ(edit.commits, std::vector<QString> { "Shopping" });
    });
}

TEST_F(TitleEditTest, EmptiedTitleCommitsEmptyAndShowsTheDefaultTitleAsPlaceholder)
{
    withTitledCard([&](Edit& edit) {
        ItemCellTitleTextField& field = edit.title->textField();
        edit.card->setSelected(true, TolvanUI::Animated::no);
        edit.title->beginEditing();
        field.clear();
        press(field, Qt::Key_Return);

        // Qt treats a null and an empty QString as equal, so either passes; what counts is that
        // one commit arrives and carries no text.
        EXPECT_EQ(edit.commits, std::vector<QString> { QString() });
        EXPECT_EQ(field.placeholderText(), TolvanCore::TextSnippet::make(QStringLiteral("x"), view())->defaultTitle());
        QColor expected = field.textColor().resolved(&field);
        // The placeholder is the title's colour at 60 percent of its alpha: an opaque title gives
        // 0.6, and a title at 0.85 would give 0.51.
        expected.setAlphaF(expected.alphaF() * 0.6);
        EXPECT_EQ(field.palette().color(QPalette::PlaceholderText), expected);
        EXPECT_EQ(field.placeholderColor(), expected);
    });
}

TEST_F(TitleEditTest, ClickOnTheCardAndDeselectionCommit)
{
    withTitledCard([&](Edit& edit) {
        ItemCellTitleTextField& field = edit.title->textField();
        edit.card->setSelected(true, TolvanUI::Animated::no);

        edit.title->beginEditing();
        field.setText(QStringLiteral("By click"));
        // The right button is used on purpose, since a click that opens a menu has to end the edit
        // just as a selecting one does.
        click(edit.card->contentView(), Qt::RightButton);
        EXPECT_FALSE(edit.title->isEditing());

        edit.title->beginEditing();
        field.setText(QStringLiteral("By deselection"));
        edit.card->setSelected(false, TolvanUI::Animated::no);
        EXPECT_FALSE(edit.title->isEditing());
        EXPECT_EQ(edit.commits, (std::vector<QString> { "By click", "By deselection" }));
    });
}

TEST_F(TitleEditTest, CardGoingIntoTheReuseQueueCommitsTheEditAndLetsGoOfItsIcon)
{
    withTitledCard([&](Edit& edit) {
        edit.card->setSelected(true, TolvanUI::Animated::no);
        edit.title->beginEditing();
        edit.title->textField().setText(QStringLiteral("Renamed"));
        // The edit must be committed while the card still stands for its item; once the card is
        // handed to another one, the text would belong to the wrong item.
        edit.card->prepareForReuse();

        EXPECT_FALSE(edit.title->isEditing());
        EXPECT_EQ(edit.commits, std::vector<QString> { "Renamed" });
        EXPECT_TRUE(edit.card->headerView().sourceAppIcon().isNull());
        EXPECT_TRUE(edit.card->headerView().appIconView().pixmap().isNull());
    });
}

TEST_F(HeaderTest, DateRefreshesEvery30SecondsWithTheAbsoluteDateAsToolTip)
{
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        ItemCellDateLabel& date = card.headerView().dateLabel();
        const QString before = date.text();
        EXPECT_FALSE(before.isEmpty());
        EXPECT_EQ(date.toolTip(),
            ItemCellDateLabel::sharedFormatter().string(*item->timestamp(), TolvanCore::ItemDateFormatter::Absolute {}));

        // The refresh falls due 30 seconds after configure. At 29 the text must be unchanged, and
        // one more second sets it off.
        scheduler.advance(Platform::Duration(29));
        EXPECT_EQ(date.text(), before);
        scheduler.advance(Platform::Duration(1));
        EXPECT_NE(date.text(), before) << "45 s became 75 s";
        // Exactly one timer is pending after the refresh has fired, so it armed its successor
        // without leaving an older one behind.
        EXPECT_EQ(scheduler.activeTimerCount(), 1u) << "one pending refresh, never more";
    });
}

TEST_F(HeaderTest, ItemCopiedThisMomentShowsItsDate)
{
    withStore([&] {
        ItemCell& card = makeCard();
        TolvanCore::TextSnippet* item = textFromApp();
        // The age is exactly zero, an edge at which a relative date could come out empty.
        item->setTimestamp(Platform::toTimestamp(clock.now()));
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        EXPECT_FALSE(card.headerView().dateLabel().text().isEmpty());
        EXPECT_FALSE(card.headerView().dateLabel().toolTip().isEmpty());
    });
}

// The panel shown again tells each card's age as of now, although no card
// was configured since and no refresh timer fell due: within the refresh
// interval, or after a suspend that stopped the monotonic timers while the
// wall clock went on.
struct ShownAgainCase {
    // timersRan chooses how the hidden time passes: through the scheduler, which moves the clock
    // and the timers, or through the clock alone. The 20 seconds come on top of 4 already spent
    // and so stay below the 30 of a refresh.
    const char* name;
    bool timersRan;
    double secondsHidden;
};

const ShownAgainCase kShownAgainCases[] = {
    { "within_the_refresh_interval", true, 20 },
    { "after_a_suspend", false, 90 },
};

class DateShownAgainTest : public CardTest, public testing::WithParamInterface<ShownAgainCase> { };

TEST_P(DateShownAgainTest, CardsTellTheirAgeAsOfNowInOrder)
{
    withStore([&] {
        const ShownAgainCase& row = GetParam();
        ItemCell& older = makeCard();
        TolvanCore::TextSnippet* olderItem = textFromApp(QStringLiteral("older"));
        olderItem->setTimestamp(Platform::toTimestamp(clock.now()));
        older.configure(*olderItem, SizeClass::Regular, historyContext(), std::nullopt);

        scheduler.advance(Platform::Duration(3));
        TolvanCore::TextSnippet* newerItem = textFromApp(QStringLiteral("newer"));
        newerItem->setTimestamp(Platform::toTimestamp(clock.now()));
        scheduler.advance(Platform::Duration(1));
        // The second card is made by hand beside the first, because the test compares two cards
        // showing at once. The host is its parent and deletes it.
        auto* newer = new ItemCell(environment(), &host());
        newer->setGeometry(10, 10, 300, 260);
        newer->configure(*newerItem, SizeClass::Regular, historyContext(), std::nullopt);
        newer->show();
        layOut();
        const TolvanCore::ItemDateFormatter& formatter = ItemCellDateLabel::sharedFormatter();
        // Works out the expected text with the labels' own formatter, so the test does not depend
        // on its wording. The strings are converted so that a failure prints them readably.
        const auto textAsOf = [&](TolvanCore::TextSnippet* item, Platform::TimePoint now) {
            return formatter.string(*item->timestamp(), TolvanCore::ItemDateFormatter::Relative { Platform::toTimestamp(now) })
                .toStdString();
        };
        // What was seen: the item copied first read "now", the later one "1 second ago".
        ASSERT_EQ(older.headerView().dateLabel().text().toStdString(), textAsOf(olderItem, *olderItem->timestamp()));
        ASSERT_EQ(newer->headerView().dateLabel().text().toStdString(), textAsOf(newerItem, clock.now()));

        host().hide();
        if (row.timersRan)
            scheduler.advance(Platform::Duration(row.secondsHidden));
        else
            clock.advance(Platform::Duration(row.secondsHidden));
        host().show();
        layOut();

        // Both labels must now be measured from the same moment: 24 and 21 seconds in the first
        // row, 94 and 91 in the second.
        EXPECT_EQ(older.headerView().dateLabel().text().toStdString(), textAsOf(olderItem, clock.now()));
        EXPECT_EQ(newer->headerView().dateLabel().text().toStdString(), textAsOf(newerItem, clock.now()));
    });
}

INSTANTIATE_TEST_SUITE_P(Rows, DateShownAgainTest, testing::ValuesIn(kShownAgainCases),
    [](const auto& shown) { return std::string(shown.param.name); });

TEST_F(HeaderTest, ReleasedDateLabelNeverRefreshes)
{
    withStore([&] {
        // Other parts of the fixture may have timers of their own, so the label's timer is counted
        // as a difference.
        const std::size_t before = scheduler.activeTimerCount();
        auto label = std::make_unique<ItemCellDateLabel>(clock, scheduler);
        label->refresh(Platform::toTimestamp(clock.now()), false);
        EXPECT_EQ(scheduler.activeTimerCount(), before + 1);
        label.reset();
        EXPECT_EQ(scheduler.activeTimerCount(), before);
        // Runs through two refresh intervals after the label is gone; a callback that outlived it
        // would be called here on a destroyed object.
        scheduler.advance(Platform::Duration(60));
    });
}

} // namespace
} // namespace Tolvan::CardTesting
