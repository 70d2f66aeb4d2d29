/*
 * Checks writeRtf mostly through readRtf: text is written, read back and compared. One table holds
 * text that must survive unchanged, a second holds pairs of what is written and the altered form
 * that comes back. As a mistake made alike on both sides would cancel out, two further tests look
 * at the written bytes themselves.
 */
#include <Platform/RtfWriter.h>

#include <Platform/RtfReader.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct RoundTripCase {
    const char* name;
    AttributedString text;
    friend void PrintTo(const RoundTripCase& row, std::ostream* out) { *out << row.name; }
};

// Sets together the attributes that the single rows of the table below try one at a time.
const TextAttributes kEverything = attr()
                                       .bold()
                                       .italic()
                                       .underline()
                                       .strikethrough()
                                       .family("DejaVu Sans Mono")
                                       .size(10.5)
                                       .foreground(kRed)
                                       .background(QColor(250, 240, 10))
                                       .link("https://example.com/?q=a&b=c");

// Digits and spaces right after a control word must not join it: size 12 is 24 half-points, and a
// 9 put straight behind it would read as \fs249. Braces and backslashes occur in text and in a
// font name, so both need escaping, and the neighbouring links must stay two.
const RoundTripCase kRoundTripCases[] = {
    { "empty", AttributedString() },
    { "plain", AttributedString("plain text") },
    { "bold", AttributedString("b", attr().bold()) },
    { "italic", AttributedString("i", attr().italic()) },
    { "underline", AttributedString("u", attr().underline()) },
    { "strikethrough", AttributedString("s", attr().strikethrough()) },
    { "font_family", AttributedString("f", attr().family("Liberation Serif")) },
    { "font_family_outside_ascii", AttributedString("f", attr().family(u"Noto Sans 日本 {x}\\"_qs)) },
    { "font_size", AttributedString("s", attr().size(10.5)) },
    { "foreground_colour", AttributedString("c", attr().foreground(kGreen)) },
    { "background_colour", AttributedString("c", attr().background(kBlue)) },
    { "same_colour_in_front_and_behind", AttributedString("c", attr().foreground(kRed).background(kRed)) },
    { "link", AttributedString("l", attr().link("https://example.com/a b")) },
    { "link_with_quotes_backslashes_and_unicode", AttributedString("l", attr().link(u"file:///C:\\a \"b\"/ü😀"_qs)) },
    { "link_over_mixed_formatting", spans({ { "a", attr().link("https://x.org") }, { "b", attr().bold().link("https://x.org") } }) },
    { "neighbouring_links", spans({ { "a", attr().link("https://x.org") }, { "b", attr().link("https://y.org") } }) },
    { "every_attribute_at_once", AttributedString("all", kEverything) },
    { "runs_of_different_attributes",
        spans({ { "one ", {} }, { "two ", attr().bold() }, { "three", attr().family("A").size(9) },
            { " four", attr().family("B").foreground(kBlue) }, { " five", attr().family("A") } }) },
    { "rtf_syntax_characters", AttributedString("a\\b {c} \\par \\u233? {\\rtf1}", attr().bold()) },
    { "spaces_and_digits_after_control_words", spans({ { "  lead", attr().bold() }, { u"é1?"_qs, {} }, { "9", attr().size(12) } }) },
    { "outside_ascii_and_outside_the_bmp", AttributedString(u"Äöü € — 日本語 😀 𝄞 \u007F\uFFFF"_qs) },
    { "paragraphs_line_breaks_and_tabs", spans({ { "a\nb", attr().italic() }, { u"\u2028c\td\n\n"_qs, {} } }) },
};

class RtfRoundTripTest : public testing::TestWithParam<RoundTripCase> { };

TEST_P(RtfRoundTripTest, ReadsBackWhatWasWritten)
{
    const QByteArray rtf = writeRtf(GetParam().text);
    const Result<AttributedString> read = readRtf(rtf);
    ASSERT_TRUE(read) << read.error().message;
    // The RTF is the failure message, since the text read back does not show which side went
    // wrong.
    EXPECT_EQ(read.value(), GetParam().text) << rtf.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfRoundTripTest, testing::ValuesIn(kRoundTripCases),
    [](const auto& row) { return std::string(row.param.name); });

struct LossyCase {
    const char* name;
    AttributedString written;
    AttributedString read;
    friend void PrintTo(const LossyCase& row, std::ostream* out) { *out << row.name; }
};

// Sizes are held in half-points: 12.3 doubles to 24.6, rounds to 25 and reads as 12.5, while
// 20,000 doubles to 40,000, past the signed 16-bit limit of 32,767. A semicolon ends a font table
// entry, so it cannot stay in a name. A carriage return with its line feed makes one paragraph
// end, not two.
const LossyCase kLossyCases[] = {
    { "line_ends_become_paragraph_ends", AttributedString(u"a\r\nb\rc\u2029d"_qs), AttributedString("a\nb\nc\nd") },
    { "other_control_characters_are_dropped", AttributedString(u"a\u0001b\u001Fc"_qs), AttributedString("abc") },
    { "colours_are_written_opaque", AttributedString("c", attr().foreground(QColor(1, 2, 3, 100))),
        AttributedString("c", attr().foreground(QColor(1, 2, 3))) },
    { "sizes_past_what_rtf_holds_are_dropped", spans({ { "a", {} }, { " b", attr().size(20000) } }), AttributedString("a b") },
    { "sizes_are_rounded_to_half_points", AttributedString("s", attr().size(12.3)),
        AttributedString("s", attr().size(12.5)) },
    { "semicolons_leave_font_names", AttributedString("f", attr().family("A;B")),
        AttributedString("f", attr().family("AB")) },
    { "drawing_attributes_are_left_out",
        AttributedString("k", attr().bold().kern(1.5).baselineOffset(3).alignment(TextAlignment::Center)),
        AttributedString("k", attr().bold()) },
};

class RtfLossyTest : public testing::TestWithParam<LossyCase> { };

TEST_P(RtfLossyTest, DropsWhatRtfCannotHold)
{
    const Result<AttributedString> read = readRtf(writeRtf(GetParam().written));
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read.value(), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfLossyTest, testing::ValuesIn(kLossyCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RtfWriterTest, WritesStandardRtfThatOtherReadersUnderstand)
{
    const QByteArray rtf = writeRtf(spans({ { u"café {x}"_qs, attr().family("Serif") }, { "\n", {} },
        { "red", attr().link("https://example.com").foreground(kRed) } }));

    EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0\\uc1\n")) << rtf.toStdString();
    // Number 0 is the default font, so the first family named in the text gets \f1.
    EXPECT_TRUE(rtf.contains("{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fnil\\fcharset0 Serif;}")) << rtf.toStdString();
    // The empty entry before the first semicolon is colour 0, so red is \cf1.
    EXPECT_TRUE(rtf.contains("{\\colortbl;\\red255\\green0\\blue0;}")) << rtf.toStdString();
    // The group closes before \par, so the font does not reach the line feed, which has no
    // attributes.
    EXPECT_TRUE(rtf.contains("{\\f1 caf\\u233? \\{x\\}}\\par\n")) << rtf.toStdString();
    EXPECT_TRUE(rtf.contains("{\\field{\\*\\fldinst{HYPERLINK \"https://example.com\"}}{\\fldrslt {\\cf1 red}}}")) << rtf.toStdString();
    EXPECT_TRUE(rtf.endsWith("}\n"));
    // Bytes from 0x80 up fail whether char is signed or not: they are negative in the one case and
    // above 0x7E in the other.
    for (const char c : rtf)
        EXPECT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(c);
}

TEST(RtfWriterTest, WritesCharactersOutsideTheBmpAsTwoSignedEscapes)
{
    const QByteArray rtf = writeRtf(AttributedString(u"😀"_qs));
    // The emoji is U+1F600, the surrogates D83D and DE00. The numbers are signed 16-bit, so 55357
    // - 65536 = -10179 and 56832 - 65536 = -8704.
    EXPECT_TRUE(rtf.contains("\\u-10179?\\u-8704?")) << rtf.toStdString();
}

} // namespace
} // namespace Platform
