/*
 * Checks how a list of text attributes is folded into an attributed string or a bare attribute
 * set, how a list is added to text that already has attributes, and how plain strings join styled
 * ones. Within a list the later entry of a kind wins, and a kind the list does not carry leaves
 * the existing value alone.
 */
#include <TolvanUI/TextAttribute.h>

#include <TolvanUI/Fonts.h>

#include <gtest/gtest.h>

using namespace TolvanUI;
using Platform::AttributedString;
using Platform::TextAttributes;

namespace {

QFont fontOf(const char* family, qreal points, QFont::Weight weight = QFont::Normal)
{
    QFont font(QString::fromLatin1(family));
    // Set separately because the QFont constructor takes only whole points.
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

TEST(AttributedStringBuilderTest, AnEmptyListGivesPlainText)
{
    const AttributedString text = makeAttributedString(QStringLiteral("plain"), {});
    EXPECT_TRUE(text.hasNoAttributes());
    EXPECT_EQ(text.string(), QStringLiteral("plain"));
}

TEST(AttributedStringBuilderTest, TheLastValueOfAKindWins)
{
    // The second font replaces the first as a whole: family, size and weight all come from it.
    const TextAttributes attributes = makeAttributedString(QStringLiteral("t"),
        { TextAttribute::font(fontOf("Sans", 13)), TextAttribute::font(fontOf("Serif", 22, QFont::Bold)) })
                                          .attributesAt(0);
    EXPECT_EQ(attributes.fontFamily, QStringLiteral("Serif"));
    EXPECT_EQ(attributes.fontSize, 22);
    EXPECT_TRUE(attributes.bold);
}

TEST(AttributedStringBuilderTest, StoresEachKindUnderItsOwnAttribute)
{
    const TextAttributes attributes = textAttributes({ TextAttribute::kern(1.5), TextAttribute::baselineOffset(-2),
        TextAttribute::centered(), TextAttribute::white(),
        TextAttribute::link(QUrl(QStringLiteral("https://example.com/a b?q=ü"))) });
    EXPECT_EQ(attributes.kern, 1.5);
    EXPECT_EQ(attributes.baselineOffset, -2);
    EXPECT_EQ(attributes.alignment, Platform::TextAlignment::Center);
    EXPECT_EQ(attributes.foregroundColor, QColor(Qt::white));
    // The link is kept as its full text, encoded.
    EXPECT_EQ(attributes.link, QStringLiteral("https://example.com/a%20b?q=%C3%BC"));
    EXPECT_EQ(textAttributes({ TextAttribute::rightAligned() }).alignment, Platform::TextAlignment::Right);
    EXPECT_EQ(textAttributes({ TextAttribute::black() }).foregroundColor, QColor(Qt::black));
}

TEST(AttributedStringBuilderTest, AddingReplacesOnlyWhatTheListCarriesOverTheWholeText)
{
    TextAttributes italicSerif;
    italicSerif.fontFamily = QStringLiteral("Serif");
    italicSerif.underline = true;
    AttributedString text(QStringLiteral("ab"), italicSerif);
    // Appended without attributes, so the text now has two runs, "ab" and "cd".
    text.append(QStringLiteral("cd"));

    const AttributedString added = adding(text, { TextAttribute::foregroundColor(Qt::red) });
    // Both runs now have the same colour but still differ in family and underline, so they must
    // not be merged into one.
    ASSERT_EQ(added.runs().size(), 2u);
    EXPECT_EQ(added.attributesAt(0).fontFamily, QStringLiteral("Serif"));
    EXPECT_TRUE(added.attributesAt(0).underline);
    EXPECT_EQ(added.attributesAt(0).foregroundColor, QColor(Qt::red));
    EXPECT_EQ(added.attributesAt(3).foregroundColor, QColor(Qt::red));
    // The receiver is unchanged.
    EXPECT_FALSE(text.attributesAt(0).foregroundColor);

    // Empty text has no characters to carry the attribute and stays empty.
    EXPECT_TRUE(adding(AttributedString(), { TextAttribute::kern(2) }).isEmpty());
}

TEST(AttributedStringBuilderTest, PlainTextJoinsWithoutAttributes)
{
    const AttributedString bold = makeAttributedString(QStringLiteral("B"), { TextAttribute::font(Fonts::headline()) });
    // Joins with the plain string first and then with it last, so both operand orders are covered.
    const AttributedString joined = QStringLiteral("a") + bold + QStringLiteral("c");
    EXPECT_EQ(joined.string(), QStringLiteral("aBc"));
    EXPECT_TRUE(joined.attributesAt(0).isEmpty());
    // Index 1 is the "B", the one character that came with a font. Its attributes must not spread
    // to either neighbour.
    EXPECT_TRUE(joined.attributesAt(1).bold);
    EXPECT_TRUE(joined.attributesAt(2).isEmpty());
}

} // namespace
