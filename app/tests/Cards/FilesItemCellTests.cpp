/*
 * Checks what a files card shows for one file, for other counts and for a missing path. A test
 * configures the card with an item from filesItem(), then reads its path label and image view. A
 * single file's picture arrives through the decoding queues, so settle() has to run before that
 * picture is checked.
 */
#include "CardKindTestSupport.h"

#include <TolvanApp/Cards/FilesItemCell.h>
#include <TolvanApp/Cards/MultipleDocumentsArtwork.h>

namespace Tolvan::CardTesting {
namespace {

using FilesItemCellTest = CardKindTest;

TEST_F(FilesItemCellTest, AnyCountButOneShowsTheSeveralFilesPicture)
{
    withCards([&] {
        FilesItemCell& card = makeCard<FilesItemCell>();
        for (qint64 count : { 0, 2, 40 }) {
            SCOPED_TRACE(count);
            // The item carries a path on purpose: with 0, 2 or 40 files it must give way to the
            // fixed text.
            card.configure(*filesItem(count, QStringLiteral("/home/user/a.txt")), SizeClass::Regular,
                historyContext(), std::nullopt);
            settle();
            EXPECT_EQ(card.pathLabel().text(), "Multiple files");
            EXPECT_EQ(card.imageView().image(), multipleDocumentsImage(FilesItemCell::kMultipleDocumentsSide, card.devicePixelRatioF()));
            // The pixel size divided by the device pixel ratio, so this holds on scaled screens
            // too: at a ratio of 2 the image has 512 × 512 pixels.
            EXPECT_EQ(card.imageView().image().deviceIndependentSize(), QSizeF(256, 256));
        }
    });
}

TEST_F(FilesItemCellTest, OneFileShowsItsPictureAndPath)
{
    withCards([&] {
        FilesItemCell& card = makeCard<FilesItemCell>();
        card.configure(*filesItem(1, QStringLiteral("/home/user/notes.txt")), SizeClass::Regular, historyContext(),
            std::nullopt);
        EXPECT_TRUE(card.imageView().image().isNull()) << "nothing before the picture is decoded";
        settle();
        EXPECT_EQ(card.pathLabel().text(), "/home/user/notes.txt");
        // filesItem() fills the preview with one colour, so a single pixel is enough to tell that
        // the item's own picture is shown.
        EXPECT_EQ(card.imageView().image().pixelColor(3, 3), QColor(Qt::darkYellow));
        const std::optional<QRectF> drawn = card.imageView().imageRect();
        ASSERT_TRUE(drawn);
        // QRectF::bottom() is the top plus the height, without the one pixel that QRect takes off,
        // so it can equal the view's height.
        EXPECT_EQ(drawn->bottom(), card.imageView().height()) << "the picture stands on the path";
    });
}

TEST_F(FilesItemCellTest, OneFileWithoutAPathShowsUnknown)
{
    withCards([&] {
        FilesItemCell& card = makeCard<FilesItemCell>();
        card.configure(*filesItem(1), SizeClass::Regular, historyContext(), std::nullopt);
        // Read without settle(), because the text must be there as soon as configure() returns.
        EXPECT_EQ(card.pathLabel().text(), "Unknown");
    });
}

// A path longer than two lines loses its beginning: the folder nearest the
// file and the file's name stay visible.
TEST_F(FilesItemCellTest, ALongPathKeepsItsEndOverTwoLines)
{
    withCards([&] {
        FilesItemCell& card = makeCard<FilesItemCell>();
        QString path;
        // Thirty folders, /folder0 to /folder29, make the path far too long for two lines on a
        // card 300 wide.
        for (int i = 0; i < 30; ++i)
            path += QStringLiteral("/folder%1").arg(i);
        path += QStringLiteral("/final-report.pdf");
        card.configure(*filesItem(1, path), SizeClass::Regular, historyContext(), std::nullopt);
        layOut();
        const QStringList lines = card.pathLabel().visibleLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("\u2026")));
        EXPECT_TRUE(lines.back().endsWith(QStringLiteral("/folder29/final-report.pdf")));
        // mid(1) drops the ellipsis. The rest of both lines, joined, must match the end of the
        // path exactly, so nothing may get lost at the line break.
        EXPECT_TRUE(path.endsWith(lines.join(QString()).mid(1))) << "what shows is the path's end";
        // The label must be as high as its text needs at this width, or part of the two lines
        // would be clipped.
        EXPECT_GE(card.pathLabel().height(), card.pathLabel().heightForWidth(card.pathLabel().width()));
    });
}

} // namespace
} // namespace Tolvan::CardTesting
