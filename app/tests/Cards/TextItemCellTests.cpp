#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/TextItemCell.h>

#include <TolvanUI/GradientEffectView.h>
#include <TolvanUI/Palette.h>

#include <Platform/AnimatedProperties.h>

#include <ManualAnimationTimebase.h>

#include <QTextDocument>

namespace Tolvan::CardTesting {
namespace {

using TextItemCellTest = CardKindTest;

TEST_F(TextItemCellTest, CountsCharactersInTheSingularAndThePlural)
{
    withCards([&] {
        TextItemCell& card = makeCard<TextItemCell>();
        const struct {
            QString text;
            QString expected;
        } rows[] = { { "a", "1 character" }, { "abcde", "5 characters" } };
        for (const auto& row : rows) {
            card.configure(*text(row.text), SizeClass::Regular, historyContext(), std::nullopt);
            EXPECT_EQ(card.footerView().textLabel().text(), row.expected);
        }
    });
}

// Made, configured while hidden and then shown, as the list makes a card:
// the footer keeps the height of its count and the preview takes the rest,
// however the card's constraints came to be solved.
TEST_F(TextItemCellTest, ThePreviewTakesTheHeightTheFooterLeaves)
{
    withCards([&] {
        makeCard<TextItemCell>();
        auto* card = new TextItemCell(environment());
        card->configure(*text("short"), SizeClass::Regular, historyContext(), std::nullopt);
        card->setParent(&host());
        card->setGeometry(10, 10, 300, 260);
        card->show();
        layOut();
        const QWidget& count = card->footerView().textLabel();
        EXPECT_EQ(count.height(), count.sizeHint().height());
        EXPECT_GT(card->previewLabel().height(), 150);
    });
}

TEST_F(TextItemCellTest, DrawsThePreviewAsItsOwnDocument)
{
    withCards([&] {
        TextItemCell& card = makeCard<TextItemCell>();
        TolvanCore::TextSnippet* item = styledText("Styled words", QColor(10, 20, 120));
        card.configure(*item, SizeClass::Regular, historyContext(), std::nullopt);
        QTextDocument* document = card.previewLabel().document();
        ASSERT_NE(document, nullptr);
        EXPECT_EQ(document->toPlainText(), "Styled words");

        card.configure(*item, SizeClass::Small, historyContext(), std::nullopt);
        EXPECT_EQ(card.previewLabel().document(), document) << "the same text keeps its document";
        card.configure(*text("Other"), SizeClass::Small, historyContext(), std::nullopt);
        EXPECT_EQ(card.previewLabel().document()->toPlainText(), "Other");
    });
}

// Plain text stays on the kit's card colour (white, or dark grey when
// dark); an opaque styled background colours card, fade and indicator.
TEST_F(TextItemCellTest, TakesTheBackgroundOfItsText)
{
    withCards([&] {
        TextItemCell& card = makeCard<TextItemCell>();
        card.configure(*text("plain"), SizeClass::Regular, historyContext(), 1);
        EXPECT_EQ(card.backgroundColor(), TolvanUI::Palette::cardBackground());

        const QColor navy(10, 20, 120);
        card.configure(*styledText("styled", navy), SizeClass::Regular, historyContext(), 1);
        EXPECT_EQ(card.backgroundColor()->resolved(&card), navy);
        EXPECT_EQ(Platform::Appearance::of(&card).isDark(), true) << "a dark text colours a dark card";
        const TolvanUI::GradientEffectView& fade = card.footerView().gradientView();
        EXPECT_EQ(fade.endingColor().resolved(&card), navy);
        EXPECT_EQ(fade.startingColor().resolved(&card), QColor(10, 20, 120, 0));
        const auto* fill = std::get_if<ItemCell::OverlayView::Fill>(&card.shortcutView().background());
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->color.resolved(&card), navy);
    });
}

TEST_F(TextItemCellTest, HidesTheFooterInCompact)
{
    withCards([&] {
        TextItemCell& card = makeCard<TextItemCell>();
        TolvanCore::TextSnippet* item = text("Some text");
        card.configure(*item, SizeClass::Compact, historyContext(), std::nullopt);
        EXPECT_TRUE(card.footerView().isHidden());
        card.configure(*item, SizeClass::Large, historyContext(), std::nullopt);
        EXPECT_FALSE(card.footerView().isHidden());
    });
}

// The fade starts on the first frame of the 0.2 s size animation and is not
// started again by the frames after it: started again on each frame it would
// end 0.25 s after the last one, not 0.25 s after the first.
TEST_F(TextItemCellTest, FadesTheFooterOutOnceFromRegularToCompact)
{
    withCards([&] {
        Platform::ManualAnimationTimebase timebase;
        TextItemCell& card = makeCard<TextItemCell>();
        card.configure(*text("Some text"), SizeClass::Regular, historyContext(), std::nullopt);
        TextItemCellFooterView& footer = card.footerView();

        constexpr double kFrame = 1.0 / 60;
        std::optional<double> hiddenAt;
        for (int frame = 0; frame <= 40 && !hiddenAt; ++frame) {
            const double elapsed = frame * kFrame;
            if (elapsed <= 0.2)
                card.transition(SizeClass::Regular, SizeClass::Compact, elapsed / 0.2);
            if (footer.isHidden()) {
                hiddenAt = elapsed;
            } else if (frame > 0 && elapsed < 0.2) {
                EXPECT_LT(Platform::alpha(footer), 1.0) << "fading at " << elapsed;
            }
            timebase.advance(kFrame);
        }
        ASSERT_TRUE(hiddenAt) << "the footer never hid";
        EXPECT_LE(*hiddenAt, TextItemCell::kFooterFadeDuration + 3 * kFrame);
    });
}

} // namespace
} // namespace Tolvan::CardTesting
