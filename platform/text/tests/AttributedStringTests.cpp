/*
 * Tests how attributed strings are built, compared and read. They check that equal neighbours
 * merge into one run, that equality looks at content and attributes rather than at the way a
 * string was made, and that positions outside the string are tolerated. Substring ranges are
 * driven by a table of named cases over one shared source string.
 */
#include <Platform/AttributedString.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Platform {
namespace {

const TextAttributes kBold = attr().bold();
const TextAttributes kItalic = attr().italic();

TEST(AttributedStringTest, AppendingEqualAttributesExtendsTheLastRun)
{
    AttributedString text;
    text.append("ab", kBold);
    // Appending an empty string must leave no italic run behind, or the two bold pieces could not
    // join into one run of length 4.
    text.append("", kItalic);
    text.append("cd", kBold);
    text.append("e");

    ASSERT_EQ(text.runs().size(), 2u);
    EXPECT_EQ(text.runs()[0], (AttributeRun { 4, kBold }));
    EXPECT_EQ(text.runs()[1], (AttributeRun { 1, {} }));
    EXPECT_EQ(text.string(), "abcde");
}

TEST(AttributedStringTest, EqualityDoesNotDependOnHowTheStringWasAssembled)
{
    const AttributedString whole = spans({ { "ab", kBold }, { "cd", {} } });
    const AttributedString pieces = AttributedString("a", kBold) + AttributedString("b", kBold) + AttributedString("c")
        + AttributedString("d");
    EXPECT_EQ(whole, pieces);
    // Same characters, different attributes: the text alone does not make two strings equal.
    EXPECT_NE(whole, AttributedString("abcd"));
}

TEST(AttributedStringTest, ColoursCompareByValueWhateverTheirSpec)
{
    TextAttributes hsv;
    // Hue 0 at full saturation and value is pure red. QColor's own comparison also looks at the
    // colour specification, so it would call the HSV and RGB forms different.
    hsv.foregroundColor = QColor::fromHsv(0, 255, 255);
    TextAttributes rgb;
    rgb.foregroundColor = kRed;
    EXPECT_EQ(AttributedString("x", hsv), AttributedString("x", rgb));
}

TEST(AttributedStringTest, DrawingAttributesAreUnsetByDefaultAndSplitRuns)
{
    EXPECT_TRUE(TextAttributes {}.isEmpty());
    TextAttributes kerned;
    kerned.kern = 1.5;
    TextAttributes raised;
    raised.baselineOffset = -2; // a negative offset lowers the text
    TextAttributes centred;
    centred.alignment = TextAlignment::Center;
    TextAttributes natural;
    natural.alignment = TextAlignment::Natural; // set, even though it is the first value

    AttributedString text;
    for (const TextAttributes& each : { kerned, raised, centred, natural, TextAttributes {} })
        text.append("ab", each);
    // Each value forms a run of two units, so Natural covers 6 and 7. It stays apart from the
    // attribute-free run after it because an explicit Natural differs from no alignment.
    ASSERT_EQ(text.runs().size(), 5u);
    EXPECT_FALSE(text.hasNoAttributes());
    EXPECT_EQ(text.attributesAt(6).alignment, TextAlignment::Natural);
    // The range takes one unit from the kerned run and one from the raised run, so its first run
    // still carries the kerning.
    EXPECT_EQ(text.substring(1, 2).runs()[0].attributes.kern, 1.5);
    EXPECT_EQ(text.substring(3, 1).attributesAt(0).baselineOffset, -2);
}

TEST(AttributedStringTest, MeaninglessAttributeValuesCountAsUnset)
{
    TextAttributes attributes;
    attributes.foregroundColor = QColor();
    // An unknown colour name gives an invalid QColor, just as the default constructor does.
    attributes.backgroundColor = QColor("not a colour");
    attributes.fontSize = std::numeric_limits<double>::quiet_NaN();
    attributes.kern = std::numeric_limits<double>::quiet_NaN();
    attributes.baselineOffset = std::numeric_limits<double>::infinity();
    const AttributedString text("x", attributes);
    EXPECT_TRUE(text.hasNoAttributes());
    // NaN would otherwise make the string unequal to itself.
    EXPECT_EQ(text, text);
    EXPECT_EQ(text, AttributedString("x"));
}

TEST(AttributedStringTest, AppendingToItselfDoublesTheString)
{
    AttributedString text = spans({ { "a", kBold }, { "b", {} } });
    // The source is also the target here, so the append must not be upset by its own runs growing.
    // At the seam a plain "b" meets a bold "a", so nothing merges.
    text.append(text);
    EXPECT_EQ(text, spans({ { "a", kBold }, { "b", {} }, { "a", kBold }, { "b", {} } }));
}

TEST(AttributedStringTest, HasNoAttributes)
{
    EXPECT_TRUE(AttributedString().hasNoAttributes());
    EXPECT_TRUE(AttributedString("plain").hasNoAttributes());
    // One formatted run between plain ones is enough for a false result.
    EXPECT_FALSE(spans({ { "pla", {} }, { "i", kBold }, { "n", {} } }).hasNoAttributes());
}

TEST(AttributedStringTest, AttributesAtPosition)
{
    const AttributedString text = spans({ { "ab", kBold }, { "c", kItalic } });
    EXPECT_EQ(text.attributesAt(0), kBold);
    EXPECT_EQ(text.attributesAt(1), kBold);
    EXPECT_EQ(text.attributesAt(2), kItalic);
    // Position 3 equals the length, so it is already outside; there and at -1 the result is empty
    // attributes.
    EXPECT_EQ(text.attributesAt(3), TextAttributes {});
    EXPECT_EQ(text.attributesAt(-1), TextAttributes {});
}

struct SubstringCase {
    const char* name;
    qsizetype position;
    qsizetype length;
    AttributedString expected;
    // GoogleTest finds this function through the argument type and prints the row's name when a
    // case fails.
    friend void PrintTo(const SubstringCase& row, std::ostream* out) { *out << row.name; }
};

// "ab" bold, "cd" plain, "ef" italic.
const AttributedString kSource = spans({ { "ab", kBold }, { "cd", {} }, { "ef", kItalic } });

// The rows copy kSource, so it has to be defined above them: objects in one source file are
// initialised in order. A length of -1 means up to the end, and in the row with position -3 the
// length of 1 counts from the clamped start, giving "a".
const SubstringCase kSubstringCases[] = {
    { "whole", 0, -1, kSource },
    { "inside_one_run", 2, 2, AttributedString("cd") },
    { "across_runs_keeps_each_part", 1, 4, spans({ { "b", kBold }, { "cd", {} }, { "e", kItalic } }) },
    { "length_past_the_end_is_clamped", 4, 100, AttributedString("ef", kItalic) },
    { "negative_position_starts_at_zero", -3, 1, AttributedString("a", kBold) },
    { "position_past_the_end_is_empty", 9, 2, AttributedString() },
    { "zero_length_is_empty", 3, 0, AttributedString() },
};

class SubstringTest : public testing::TestWithParam<SubstringCase> { };

TEST_P(SubstringTest, TakesTheRange)
{
    EXPECT_EQ(kSource.substring(GetParam().position, GetParam().length), GetParam().expected);
}

// The row names become part of the test names, so they must be unique and use only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, SubstringTest, testing::ValuesIn(kSubstringCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(AttributedStringTest, SubstringCountsUtf16Units)
{
    // An emoji is two units: a cut after 500 units of 499 letters and the
    // emoji keeps the letters and the emoji's first half.
    const AttributedString text(QString(499, u'a') + QString::fromUtf8("😀") + QStringLiteral("z"), kBold);
    // 499 letters, two units for the emoji and one for "z" make 502.
    ASSERT_EQ(text.length(), 502);
    const AttributedString preview = text.substring(0, 500);
    EXPECT_EQ(preview.length(), 500);
    // The cut falls between the two halves of the surrogate pair, since substring counts units and
    // does not round to whole characters.
    EXPECT_TRUE(preview.string().back().isHighSurrogate());
    EXPECT_EQ(preview.runs(), (std::vector<AttributeRun> { { 500, kBold } }));
}

} // namespace
} // namespace Platform
