/*
 * Builds one item per card kind and checks how the cards treat it. One loop maps item to kind and
 * kind to card class. Another feeds a configured card items of other kinds and compares
 * renderings, and a third watches pictures go when a card is prepared for reuse. The last test
 * covers the card shown for an item without a preview. Cards are mostly handled as ItemCell
 * references, so a loop body can treat the kinds alike and switch on the kind only where the
 * concrete class matters.
 */
#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/ColorItemCell.h>
#include <TolvanApp/Cards/FilesItemCell.h>
#include <TolvanApp/Cards/ImageItemCell.h>
#include <TolvanApp/Cards/ItemCellKinds.h>
#include <TolvanApp/Cards/LinkItemCell.h>
#include <TolvanApp/Cards/TextItemCell.h>
#include <TolvanApp/Cards/UnknownItemCell.h>

#include <TolvanUI/SymbolView.h>

#include <functional>

namespace Tolvan::CardTesting {
namespace {

// The loops below cover just what is listed here, so a new kind has to be added by hand, along
// with a case in the switches.
const ItemCellKind kAllKinds[] = { ItemCellKind::Text, ItemCellKind::Color, ItemCellKind::Image,
    ItemCellKind::Files, ItemCellKind::Link, ItemCellKind::Unknown };

class ItemCellKindsTest : public CardKindTest {
protected:
    TolvanCore::Snippet* itemOf(ItemCellKind kind)
    {
        switch (kind) {
        case ItemCellKind::Text: return styledText("Some styled text", QColor(200, 40, 40));
        case ItemCellKind::Color: return colorItem(QColor(20, 160, 90));
        case ItemCellKind::Image: return imageItem(QSizeF(640, 480));
        case ItemCellKind::Files: return filesItem(1, QStringLiteral("/tmp/one.txt"));
        case ItemCellKind::Link: return linkItem("https://example.org/page", QStringLiteral("Page"), true, true);
        case ItemCellKind::Unknown: return unknownItem();
        }
        // Reached only for a value outside the enumerators. The switch has no default, which lets
        // a compiler warn about a kind left out. Callers dereference the result without a check.
        return nullptr;
    }
};

TEST_F(ItemCellKindsTest, EveryItemGetsTheCardOfItsKind)
{
    withCards([&] {
        for (ItemCellKind kind : kAllKinds) {
            SCOPED_TRACE(description(kind).toStdString());
            TolvanCore::Snippet* item = itemOf(kind);
            EXPECT_EQ(itemCellKind(*item), kind);
            // The card is made from the loop's kind, not from what itemCellKind returned, so a
            // failure in one mapping does not hide or cause one in the other.
            std::unique_ptr<ItemCell> card(makeItemCell(kind, nullptr, environment()));
            const bool rightType = [&] {
                switch (kind) {
                case ItemCellKind::Text: return dynamic_cast<TextItemCell*>(card.get()) != nullptr;
                case ItemCellKind::Color: return dynamic_cast<ColorItemCell*>(card.get()) != nullptr;
                case ItemCellKind::Image: return dynamic_cast<ImageItemCell*>(card.get()) != nullptr;
                case ItemCellKind::Files: return dynamic_cast<FilesItemCell*>(card.get()) != nullptr;
                case ItemCellKind::Link: return dynamic_cast<LinkItemCell*>(card.get()) != nullptr;
                case ItemCellKind::Unknown: return dynamic_cast<UnknownItemCell*>(card.get()) != nullptr;
                }
                return false;
            }();
            EXPECT_TRUE(rightType);
        }
    });
}

// Each kind that fills its content from the item ignores an item of any
// other kind: header, content and colours stay as they were, pixel for pixel.
TEST_F(ItemCellKindsTest, ACardHandedAnotherKindStaysAsItWas)
{
    withCards([&] {
        for (ItemCellKind kind : kAllKinds) {
            if (kind == ItemCellKind::Unknown)
                continue; // it shows any item, by its header alone
            SCOPED_TRACE(description(kind).toStdString());
            // The return type is spelled out because the branches yield different classes, which
            // deduction would reject. Unknown was skipped above, so default can only mean Link.
            ItemCell& card = [&]() -> ItemCell& {
                switch (kind) {
                case ItemCellKind::Text: return makeCard<TextItemCell>();
                case ItemCellKind::Color: return makeCard<ColorItemCell>();
                case ItemCellKind::Image: return makeCard<ImageItemCell>();
                case ItemCellKind::Files: return makeCard<FilesItemCell>();
                default: return makeCard<LinkItemCell>();
                }
            }();
            card.configure(*itemOf(kind), SizeClass::Regular, historyContext(), 2);
            settle();
            // Taken once, after settling, and compared with every later grab. The card is not
            // reset in between, so a change let in by one foreign item also shows in the
            // comparisons after it.
            const QImage before = card.grab().toImage();
            for (ItemCellKind other : kAllKinds) {
                if (other == kind)
                    continue;
                // Size class, context and number all differ from the first configure as well, so
                // applying even one of them for a foreign item could change the pixels. Five cards
                // with five foreign kinds each make 25 pairs.
                card.configure(*itemOf(other), SizeClass::Compact, searchContext(), std::nullopt);
                settle();
                EXPECT_EQ(card.grab().toImage(), before) << "after " << description(other).toStdString();
            }
        }
    });
}

// A card going back to the list's queue lets its pictures go: the shared
// cache bounds what is kept, and a queued card would hold one past it.
TEST_F(ItemCellKindsTest, AQueuedCardHoldsNoPicture)
{
    withCards([&] {
        for (ItemCellKind kind : { ItemCellKind::Image, ItemCellKind::Files, ItemCellKind::Link }) {
            SCOPED_TRACE(description(kind).toStdString());
            // The picture is reached through a different accessor in each class, so the branch
            // that makes the card also stores how to read it. The lambdas hold a reference to the
            // card, not a copy, and read its state at the time of the call.
            std::function<QImage()> picture;
            ItemCell& card = [&]() -> ItemCell& {
                switch (kind) {
                case ItemCellKind::Image: {
                    auto& image = makeCard<ImageItemCell>();
                    picture = [&image] { return image.imageView().image(); };
                    return image;
                }
                case ItemCellKind::Files: {
                    auto& files = makeCard<FilesItemCell>();
                    picture = [&files] { return files.imageView().image(); };
                    return files;
                }
                default: {
                    auto& link = makeCard<LinkItemCell>();
                    picture = [&link] { return link.previewView().imageView().image(); };
                    return link;
                }
                }
            }();
            card.configure(*itemOf(kind), SizeClass::Regular, historyContext(), std::nullopt);
            settle();
            // Without a picture here the check after prepareForReuse would pass without proving
            // anything. A failed ASSERT returns from the enclosing lambda only.
            ASSERT_FALSE(picture().isNull());
            card.prepareForReuse();
            EXPECT_TRUE(picture().isNull());
        }
    });
}

TEST_F(ItemCellKindsTest, AnItemWithoutPreviewShowsTheWarning)
{
    withCards([&] {
        UnknownItemCell& card = makeCard<UnknownItemCell>();
        card.configure(*unknownItem(), SizeClass::Regular, historyContext(), std::nullopt);
        EXPECT_EQ(card.imageView().name(), "exclamationmark.triangle");
        EXPECT_TRUE(card.imageView().hasSymbol());
        EXPECT_EQ(card.textLabel().text(), "Preview not available");
        // Both centres are mapped into the card's coordinates, since positions relative to
        // different parents could not be compared. The tolerance of 1 absorbs the rounding of
        // QRect::center to whole pixels.
        const int textCentre = card.textLabel().mapTo(&card, card.textLabel().rect().center()).y();
        const int indicatorCentre = card.shortcutView().mapTo(&card, card.shortcutView().rect().center()).y();
        EXPECT_NEAR(textCentre, indicatorCentre, 1) << "on the indicator's line";
    });
}

} // namespace
} // namespace Tolvan::CardTesting
