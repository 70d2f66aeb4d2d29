/*
 * Checks makeTextDocument by looking into the QTextDocument it builds: character formats,
 * paragraph alignment, plain text and painted pixels. The helpers build the documents with one
 * shared default font. The format table is run against a marked run and a plain one, so an
 * attribute has to be there and must not spread. Colour is also checked by drawing, as text
 * without a colour of its own gets one only then.
 */
#include <Platform/TextDocument.h>

#include "TextTestSupport.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

namespace Platform {
namespace {

const QFont& defaultFont()
{
    // Built on the first call rather than at program start, since a QFont needs the application
    // object to exist.
    static const QFont font = [] {
        QFont f;
        f.setPointSizeF(13);
        return f;
    }();
    return font;
}

std::unique_ptr<QTextDocument> documentOf(const AttributedString& text)
{
    auto document = makeTextDocument(text, defaultFont());
    // A failure is recorded here and null returned; ASSERT_TRUE would not compile in a function
    // that returns a value. Otherwise the caller owns the document.
    EXPECT_TRUE(document) << document.error().description();
    return document ? std::move(document.value()) : nullptr;
}

// The character format of the first unit of "x" in "a x b".
QTextCharFormat formatOfMarked(const TextAttributes& attributes)
{
    // The plain runs on both sides make the marked one start and end inside the paragraph; its x
    // is character 2, so it lies between positions 2 and 3.
    const auto document = documentOf(spans({ { "a ", {} }, { "x", attributes }, { " b", {} } }));
    QTextCursor cursor(document.get());
    cursor.setPosition(3); // the format left of position 3 is the one of "x"
    return cursor.charFormat();
}

struct FormatCase {
    const char* name;
    TextAttributes attributes;
    std::function<bool(const QTextCharFormat&)> holds;
    friend void PrintTo(const FormatCase& row, std::ostream* out) { *out << row.name; }
};

// The baseline offset is given in points and held by Qt as a percentage of the font size: 5 of 20
// is 25. The link row requires that no foreground brush is set, which leaves the link's colour to
// whoever draws it.
const FormatCase kFormatCases[] = {
    { "bold", attr().bold(), [](const QTextCharFormat& f) { return f.fontWeight() == QFont::Bold; } },
    { "italic_underline_strike", attr().italic().underline().strikethrough(),
        [](const QTextCharFormat& f) { return f.fontItalic() && f.fontUnderline() && f.fontStrikeOut(); } },
    { "family_and_size", attr().family("DejaVu Serif").size(21),
        [](const QTextCharFormat& f) {
            return f.fontFamilies().toStringList() == QStringList { "DejaVu Serif" } && f.fontPointSize() == 21;
        } },
    { "colours", attr().foreground(kRed).background(kBlue),
        [](const QTextCharFormat& f) { return f.foreground().color() == kRed && f.background().color() == kBlue; } },
    { "kern_in_points", attr().kern(1.5),
        [](const QTextCharFormat& f) {
            return f.fontLetterSpacingType() == QFont::AbsoluteSpacing && f.fontLetterSpacing() == 1.5;
        } },
    { "baseline_offset_as_share_of_the_size", attr().size(20).baselineOffset(5),
        [](const QTextCharFormat& f) { return f.baselineOffset() == 25; } },
    { "link_keeps_its_target_without_colour", attr().link("https://example.org"),
        [](const QTextCharFormat& f) {
            return f.isAnchor() && f.anchorHref() == "https://example.org" && !f.hasProperty(QTextFormat::ForegroundBrush);
        } },
};

class TextDocumentFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(TextDocumentFormatTest, CarriesTheAttributeOnItsRunOnly)
{
    EXPECT_TRUE(GetParam().holds(formatOfMarked(GetParam().attributes)));
    const auto document = documentOf(spans({ { "a ", {} }, { "x", GetParam().attributes } }));
    QTextCursor cursor(document.get());
    cursor.setPosition(1);
    EXPECT_FALSE(GetParam().holds(cursor.charFormat())) << "the plain run took the attribute";
}

INSTANTIATE_TEST_SUITE_P(Attributes, TextDocumentFormatTest, testing::ValuesIn(kFormatCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TextDocumentTest, ParagraphsKeepTheirOwnAlignment)
{
    // The line feed that ends the centred paragraph carries the right alignment of the next run,
    // yet the paragraph must stay centred: its own characters decide, not its end.
    const auto document = documentOf(spans({ { "left\n", {} }, { "centred", attr().alignment(TextAlignment::Center) },
        { "\nright", attr().alignment(TextAlignment::Right) } }));
    ASSERT_EQ(document->blockCount(), 3);
    EXPECT_EQ(document->toPlainText(), "left\ncentred\nright");
    EXPECT_EQ(document->findBlockByNumber(0).blockFormat().alignment(), Qt::AlignLeading);
    EXPECT_EQ(document->findBlockByNumber(1).blockFormat().alignment(), Qt::AlignHCenter);
    // AlignAbsolute keeps right on the right in right-to-left text, where Qt would otherwise
    // mirror it; AlignLeading follows the text direction.
    EXPECT_EQ(document->findBlockByNumber(2).blockFormat().alignment(), Qt::AlignRight | Qt::AlignAbsolute);
}

// Markup in the text is text: nothing in it is parsed, so nothing it names
// is ever loaded, and a file the markup points at stays unread.
TEST(TextDocumentTest, MarkupIsTextAndLoadsNothing)
{
    QTemporaryDir directory;
    const QString path = directory.filePath("secret.css");
    const QString markup = QStringLiteral("<link rel=stylesheet href='%1'><img src='%1'>").arg(QUrl::fromLocalFile(path).toString());
    const auto document = documentOf(AttributedString(markup));
    EXPECT_EQ(document->toPlainText(), markup);
    EXPECT_TRUE(document->resource(QTextDocument::ImageResource, QUrl::fromLocalFile(path)).isNull());
    EXPECT_TRUE(document->resource(QTextDocument::StyleSheetResource, QUrl::fromLocalFile(path)).isNull());
}

// Plain characters take the colour they are drawn with; coloured ones keep
// their own.
TEST(TextDocumentTest, PlainTextTakesThePaletteColour)
{
    // Draws the text on white and counts the pixels of exactly the wanted colour; edge pixels
    // blended with the background do not match. The palette goes in with the paint context, not
    // into the document.
    const auto countColour = [](const AttributedString& text, const QColor& paletteText, const QColor& wanted) {
        const auto document = documentOf(text);
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        QAbstractTextDocumentLayout::PaintContext context;
        context.palette.setColor(QPalette::Text, paletteText);
        document->documentLayout()->draw(&painter, context);
        painter.end();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += image.pixelColor(x, y) == wanted;
        return count;
    };
    EXPECT_GT(countColour(AttributedString("MMMM"), kGreen, kGreen), 0);
    EXPECT_EQ(countColour(AttributedString("MMMM", attr().foreground(kRed)), kGreen, kGreen), 0);
    // Shows that the red text was drawn at all, without which the zero above would prove nothing.
    EXPECT_GT(countColour(AttributedString("MMMM", attr().foreground(kRed)), kGreen, kRed), 0);
}

TEST(TextDocumentTest, EmptyTextGivesAnEmptyDocument)
{
    const auto document = documentOf(AttributedString());
    EXPECT_TRUE(document->isEmpty());
    // Qt gives a new document a margin of 4, so zero shows that it was set.
    EXPECT_EQ(document->documentMargin(), 0);
}

} // namespace
} // namespace Platform
