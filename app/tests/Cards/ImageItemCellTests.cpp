/*
 * Checks the card that shows an image item: the pixel size it writes, the preview picture and the
 * checkerboard behind it. The card tests run inside withCards, make a card, configure it with an
 * item and a size class, and then read its views. The preview arrives after configure has
 * returned, so the tests that look at the picture call settle() first. The rules for the size text
 * are checked apart, as table rows passed straight to sizeText without a card.
 */
#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/ImageItemCell.h>

#include <TolvanUI/Palette.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AppearanceOverride.h>

#include <limits>

namespace Tolvan::CardTesting {
namespace {

// A row without an expected text stands for a size that cannot be written. GoogleTest finds
// PrintTo by argument-dependent lookup and so reports a row by its name and not by its raw bytes.
struct SizeCase {
    const char* name;
    QSizeF size;
    std::optional<QString> expected;
    friend void PrintTo(const SizeCase& row, std::ostream* out) { *out << row.name; }
};

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Two rows sit on either side of the int limit: 2147483647.9 loses its fraction and still fits,
// while 2147483648.0 is one too many and gives no text. One bad side is enough to refuse the whole
// pair.
const SizeCase kSizeCases[] = {
    { "fractions_dropped", QSizeF(1920.7, 1080.2), QStringLiteral("1920 \u00D7 1080") },
    { "zero", QSizeF(0, 0), QStringLiteral("0 \u00D7 0") },
    { "largest_int", QSizeF(2147483647.9, 1), QStringLiteral("2147483647 \u00D7 1") },
    { "past_int", QSizeF(2147483648.0, 1), std::nullopt },
    { "negative", QSizeF(-1, 10), std::nullopt },
    { "infinite", QSizeF(kInfinity, 10), std::nullopt },
    { "not_a_number", QSizeF(10, kNaN), std::nullopt },
};

class ImageSizeTextTest : public testing::TestWithParam<SizeCase> {};

TEST_P(ImageSizeTextTest, WritesWholePixels)
{
    EXPECT_EQ(ImageItemCell::sizeText(GetParam().size), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Sizes, ImageSizeTextTest, testing::ValuesIn(kSizeCases),
    [](const auto& row) { return std::string(row.param.name); });

using ImageItemCellTest = CardKindTest;

TEST_F(ImageItemCellTest, ShowsTheCheckerboardUntilThePreviewArrives)
{
    withCards([&] {
        ImageItemCell& card = makeCard<ImageItemCell>();
        card.configure(*imageItem(QSizeF(1920.7, 1080.2)), SizeClass::Regular, historyContext(), std::nullopt);
        EXPECT_EQ(card.sizeLabel().text(), QStringLiteral("1920 \u00D7 1080"));
        // A preview delivered inside configure would fail here; the size text has to be there
        // before the picture is.
        EXPECT_TRUE(card.imageView().image().isNull());
        settle();
        // The item was given no picture of its own, and its preview is 28 by 23 in dark cyan. The
        // 1920 by 1080 on the label thus comes from the item's recorded size, not from the
        // preview.
        EXPECT_EQ(card.imageView().image().size(), QSize(28, 23));
        EXPECT_EQ(card.imageView().image().pixelColor(5, 5), QColor(Qt::darkCyan));
    });
}

// A card reused for another item before the first item's preview is decoded
// shows only the second item's preview.
TEST_F(ImageItemCellTest, ALatePreviewDoesNotLandOnAReusedCard)
{
    withCards([&] {
        ImageItemCell& card = makeCard<ImageItemCell>();
        card.configure(*imageItem(QSizeF(28, 23)), SizeClass::Regular, historyContext(), std::nullopt);
        // No settle() runs between the two calls, as it would let the first preview land early.
        // The pictures differ in size, so the size alone tells which one the card ended up with.
        card.configure(*imageItem(QSizeF(40, 40), filled(QSize(40, 40), Qt::magenta)), SizeClass::Regular,
            historyContext(), std::nullopt);
        settle();
        EXPECT_EQ(card.imageView().image().size(), QSize(40, 40));
    });
}

TEST_F(ImageItemCellTest, FillsTheCompactCardUnderAGradientHeader)
{
    withCards([&] {
        ImageItemCell& card = makeCard<ImageItemCell>();
        card.configure(*imageItem(QSizeF(280, 230), filled(QSize(280, 230), Qt::blue)), SizeClass::Compact,
            historyContext(), std::nullopt);
        settle();
        EXPECT_EQ(Platform::alpha(card.sizeLabel()), 0.0);
        EXPECT_EQ(card.headerView().compactStyle(), ItemCell::HeaderView::CompactStyle::gradient());
        EXPECT_EQ(card.contentView().geometry(), card.cardView().rect()) << "the content starts at the card's top";
        const std::optional<QRectF> drawn = card.imageView().imageRect();
        ASSERT_TRUE(drawn);
        // Containing the view's rectangle, and not equalling it, lets the picture spill over the
        // edges but allows no gap.
        EXPECT_TRUE(drawn->contains(QRectF(card.imageView().rect()))) << "a like-shaped image fills it";
    });
}

// Each frame moves the label's alpha from where it is towards the target,
// so the last frame lands exactly on it.
TEST_F(ImageItemCellTest, TheSizeFadesInAlongAGrowingTransition)
{
    withCards([&] {
        ImageItemCell& card = makeCard<ImageItemCell>();
        card.configure(*imageItem(QSizeF(280, 230)), SizeClass::Compact, historyContext(), std::nullopt);
        double previous = Platform::alpha(card.sizeLabel());
        for (double progress : { 0.2, 0.5, 0.9 }) {
            // If a frame covers its progress as a share of the way left, alpha goes from 0 to 0.2,
            // then 0.2 + 0.8 * 0.5 = 0.6, then 0.6 + 0.4 * 0.9 = 0.96. The test asks just for a
            // rise that stays below 1.
            card.transition(SizeClass::Compact, SizeClass::Regular, progress);
            EXPECT_GT(Platform::alpha(card.sizeLabel()), previous);
            EXPECT_LT(Platform::alpha(card.sizeLabel()), 1.0);
            previous = Platform::alpha(card.sizeLabel());
        }
        card.transition(SizeClass::Compact, SizeClass::Regular, 1.0);
        EXPECT_EQ(Platform::alpha(card.sizeLabel()), 1.0);
        card.transition(SizeClass::Regular, SizeClass::Compact, 1.0);
        EXPECT_EQ(Platform::alpha(card.sizeLabel()), 0.0);
    });
}

// The squares show only through the picture's transparent pixels: none in
// the bands beside an opaque picture whose shape is not the card's, and
// through a transparent one's clear parts.
TEST_F(ImageItemCellTest, TheCheckerboardShowsOnlyThroughTransparentPixels)
{
    withCards([&] {
        // One square of the checkerboard beside the other, in a row of
        // the content view: equal where no checkerboard is drawn.
        const auto checkered = [](const QImage& shot, QPoint at) {
            // Half a tile to the right lies the neighbouring square, so where the board shows, one
            // of the two pixels is coloured and the other clear.
            return shot.pixelColor(at) != shot.pixelColor(at + QPoint(ImageCheckerboardView::kTileSide / 2, 0));
        };
        for (const bool transparent : { false, true }) {
            ImageItemCell& card = makeCard<ImageItemCell>();
            QImage picture = filled(QSize(280, 80), transparent ? Qt::transparent : Qt::blue);
            card.configure(*imageItem(QSizeF(280, 80), picture), SizeClass::Regular, historyContext(), std::nullopt);
            settle();
            const std::optional<QRectF> drawn = card.imageView().imageRect();
            ASSERT_TRUE(drawn);
            // imageRect() is in the image view's coordinates, but the grab is of the whole card,
            // so both rectangles are moved into the card's. The samples then index the grab's
            // pixels directly, which needs a device pixel ratio of 1.
            const QRect image = drawn->toRect().translated(card.imageView().mapTo(&card, QPoint(0, 0)));
            const QRect content(card.contentView().mapTo(&card, QPoint(0, 0)), card.contentView().size());
            ASSERT_GT(image.top() - content.top(), ImageCheckerboardView::kTileSide) << "a band above the picture";
            const QImage shot = card.grab().toImage();
            const int x = image.left() + 20;
            EXPECT_FALSE(checkered(shot, QPoint(x, content.top() + (image.top() - content.top()) / 2)))
                << "the band above, transparent " << transparent;
            EXPECT_EQ(checkered(shot, QPoint(x, image.center().y())), transparent) << "under the picture";
        }
    });
}

TEST_F(ImageItemCellTest, ASizeThatCannotBeWrittenShowsNoPlate)
{
    withCards([&] {
        ImageItemCell& card = makeCard<ImageItemCell>();
        // Finite, yet far past the int limit, so sizeText gives nothing. The label must then be
        // hidden as well as textless, or an empty plate would stay over the picture.
        card.configure(*imageItem(QSizeF(1e300, 10)), SizeClass::Regular, historyContext(), std::nullopt);
        EXPECT_FALSE(card.sizeLabel().text());
        EXPECT_TRUE(card.sizeLabel().isHidden());
    });
}

// The checker squares are 8 points of the faint content colour and follow
// the appearance.
TEST_F(ImageItemCellTest, TheCheckerboardFollowsTheAppearance)
{
    withCards([&] {
        ImageItemCell& card = makeCard<ImageItemCell>();
        ImageCheckerboardView& board = card.checkerboardView();
        // The same board goes through both appearances, so a tile kept from the first round would
        // fail in the second.
        for (auto name : { Platform::AppearanceName::Aqua, Platform::AppearanceName::DarkAqua }) {
            Platform::setAppearanceOverride(&card, name);
            const QImage tile = board.tile().convertToFormat(QImage::Format_ARGB32);
            const QColor faint = TolvanUI::Palette::faintContent().resolved(Platform::Appearance(name));
            // Kept premultiplied, a translucent colour comes back within a step.
            const auto near = [&faint](const QColor& drawn) {
                return std::abs(drawn.red() - faint.red()) <= 2 && std::abs(drawn.green() - faint.green()) <= 2
                    && std::abs(drawn.blue() - faint.blue()) <= 2 && drawn.alpha() == faint.alpha();
            };
            // With squares of 8 points, 2 falls in the first square and 10 in the second: the
            // squares on the diagonal are coloured and the other two are clear.
            EXPECT_TRUE(near(tile.pixelColor(2, 2))) << faint.name(QColor::HexArgb).toStdString();
            EXPECT_TRUE(near(tile.pixelColor(10, 10)));
            EXPECT_EQ(tile.pixelColor(10, 2).alpha(), 0);
            EXPECT_EQ(tile.pixelColor(2, 10).alpha(), 0);
        }
    });
}

} // namespace
} // namespace Tolvan::CardTesting
