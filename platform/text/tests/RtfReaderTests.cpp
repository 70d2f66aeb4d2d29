/*
 * Checks readRtf on hand-written RTF: text, formatting, code pages, fonts, colours, fields and
 * damaged input. Two tables split the outcomes into rows that must read and rows that must fail
 * with a given error code. Truncated documents belong to the first, as the reader keeps what it
 * has got so far, while a wrong signature or groups nested too deep belong to the second. Tests at
 * the size, depth and run limits build their input from the reader's own constants, so they follow
 * if a limit changes.
 */
#include <Platform/RtfReader.h>

#include <Platform/TextError.h>

#include "TextTestSupport.h"

#include <gtest/gtest.h>

namespace Platform {
namespace {

struct ReadCase {
    const char* name;
    // Backslashes pass through several layers. In the hyperlink row with escapes, the eight before
    // the x in the C++ source are four in the RTF, two in the field instruction and one in the
    // link, so an edit has to keep the count right at each layer.
    QByteArray rtf;
    // Text that selects no font expects no family even where \deff names one, and the same goes
    // for a number missing from the font table, such as \f7. A colour number past the table clears
    // the foreground and leaves the background as it was.
    AttributedString expected;
    friend void PrintTo(const ReadCase& row, std::ostream* out) { *out << row.name; }
};

const ReadCase kReadCases[] = {
    { "plain", "{\\rtf1\\ansi Hello world}", AttributedString("Hello world") },
    { "bold_and_italic_spans", "{\\rtf1 a{\\b b}{\\i c}\\b d\\b0 e}",
        spans({ { "a", {} }, { "b", attr().bold() }, { "c", attr().italic() }, { "d", attr().bold() }, { "e", {} } }) },
    { "nested_groups_restore_the_outer_state", "{\\rtf1 {\\b x{\\i y}z}w}",
        spans({ { "x", attr().bold() }, { "y", attr().bold().italic() }, { "z", attr().bold() }, { "w", {} } }) },
    { "control_word_delimiters", "{\\rtf1 \\b1x\\b0  y\\i\\i0;}", spans({ { "x", attr().bold() }, { " y;", {} } }) },
    { "unicode_with_default_fallback_skip", "{\\rtf1 caf\\u233?s}", AttributedString(u"cafés"_qs) },
    { "unicode_skip_count", "{\\rtf1 \\uc2\\u8364 EUx\\uc0\\u8364 y}", AttributedString(u"€x€y"_qs) },
    { "unicode_skip_count_is_scoped_to_its_group", "{\\rtf1 {\\uc2\\u8364 ab}\\u8364 cd}", AttributedString(u"€€d"_qs) },
    { "unicode_fallback_given_as_hex_byte", "{\\rtf1 \\u8364\\'80x}", AttributedString(u"€x"_qs) },
    { "fallback_skip_ignores_line_ends", "{\\rtf1 \\u233\r\n?x}", AttributedString(u"éx"_qs) },
    { "negative_unicode_makes_a_surrogate_pair", "{\\rtf1 \\u-10179?\\u-8704?}", AttributedString(u"😀"_qs) },
    { "hex_byte_in_windows_1252", "{\\rtf1\\ansi\\ansicpg1252 caf\\'e9 \\'80\\'93}", AttributedString(u"café €“"_qs) },
    { "hex_byte_in_windows_1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", AttributedString(u"При"_qs) },
    { "hex_byte_in_mac_roman", "{\\rtf1\\mac caf\\'8e}", AttributedString(u"café"_qs) },
    { "font_charset_chooses_the_code_page",
        "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f1 \\'cf\\f0 \\'e9}",
        spans({ { u"П"_qs, attr().family("Arial Cyr") }, { u"é"_qs, attr().family("Arial") } }) },
    { "double_byte_code_page_with_an_escaped_trail_byte", "{\\rtf1\\ansi\\ansicpg932 \\'95\\\\\\'82\\'a0}",
        AttributedString(u"表あ"_qs) },
    { "font_size_in_half_points", "{\\rtf1 \\fs28 a\\fs21 b}", spans({ { "a", attr().size(14) }, { "b", attr().size(10.5) } }) },
    { "font_table_in_groups_with_panose",
        "{\\rtf1{\\fonttbl{\\f0\\froman{\\*\\panose 02020603050405020304}Times New Roman;}{\\f1\\fmodern Courier "
        "New;}}\\f1 a\\f0 b\\f7 c}",
        spans({ { "a", attr().family("Courier New") }, { "b", attr().family("Times New Roman") }, { "c", {} } }) },
    { "font_table_without_groups", "{\\rtf1{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;\\f1\\fnil Menlo;}\\f1 x}",
        AttributedString("x", attr().family("Menlo")) },
    { "default_font_is_no_attribute", "{\\rtf1\\deff0{\\fonttbl\\f0 Helvetica;}x}", AttributedString("x") },
    { "colour_table",
        "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\\cf1 r\\cb2 rb\\cf0\\cb0 n\\highlight1 "
        "h\\chcbpat2 p\\cf9 x}",
        spans({ { "r", attr().foreground(kRed) }, { "rb", attr().foreground(kRed).background(kBlue) },
            { "n", {} }, { "h", attr().background(kRed) }, { "p", attr().background(kBlue) }, { "x", attr().background(kBlue) } }) },
    { "underline_styles", "{\\rtf1 \\ul a\\ulnone b\\uldb c\\ul0 d\\ulwave\\ulc1 e}",
        spans({ { "a", attr().underline() }, { "b", {} }, { "c", attr().underline() }, { "d", {} }, { "e", attr().underline() } }) },
    { "strikethrough", "{\\rtf1 \\strike s\\strike0 t\\striked1 u}",
        spans({ { "s", attr().strikethrough() }, { "t", {} }, { "u", attr().strikethrough() } }) },
    { "plain_resets_character_formatting", "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}\\b\\i\\ul\\fs30\\cf1 a\\plain b}",
        spans({ { "a", attr().bold().italic().underline().size(15).foreground(kRed) },
            { "b", {} } }) },
    { "paragraphs_lines_and_tabs", "{\\rtf1 a\\par b\\line c\\tab d\\\ne\tf}", AttributedString(u"a\nb\u2028c\td\ne\tf"_qs) },
    { "line_ends_in_the_source_are_no_text", "{\\rtf1 a\r\nb\rc\nd}", AttributedString("abcd") },
    { "escaped_and_named_characters", "{\\rtf1 \\{\\}\\\\\\~x\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote\\-}",
        AttributedString(u"{}\\\u00A0x—–•‘’“”"_qs) },
    { "unknown_control_words_are_ignored", "{\\rtf1 \\foo123 a\\bar-4 b}", AttributedString("ab") },
    { "ignorable_destinations_are_skipped", "{\\rtf1 a{\\*\\unknowndest secret{\\b more}}b{\\*\\expandedcolortbl;;}c}",
        AttributedString("abc") },
    { "non_text_destinations_are_skipped",
        "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}}a{\\pict\\pngblip 89504e47}b{\\object{\\objdata "
        "0102}}c{\\header h}d}",
        AttributedString("abcd") },
    { "binary_data_in_a_skipped_destination", "{\\rtf1 a{\\pict\\bin6 }{}\\{}}b}", AttributedString("ab") },
    { "binary_data_in_text_is_no_text", "{\\rtf1 a\\bin3 }{zb}", AttributedString("ab") },
    { "binary_data_longer_than_the_input", "{\\rtf1 a\\bin99999999999 xyz}", AttributedString("a") },
    { "hyperlink_field",
        "{\\rtf1{\\colortbl;\\red0\\green0\\blue255;}go {\\field{\\*\\fldinst{HYPERLINK \"https://example.com/a\"}}"
        "{\\fldrslt{\\ul\\cf1 here}}} now}",
        spans({ { "go ", {} },
            { "here", attr().underline().foreground(kBlue).link("https://example.com/a") },
            { " now", {} } }) },
    { "hyperlink_with_switches_and_escapes",
        "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\o \"tip\" \"C:\\\\\\\\x \\\\\"y\\\\\"\" \\\\l \"mark\"}{\\fldrslt f}}}",
        AttributedString("f", attr().link("C:\\x \"y\"#mark")) },
    { "hyperlink_to_a_bookmark_only_is_no_link", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \\\\l \"mark\"}{\\fldrslt f}}}",
        AttributedString("f") },
    { "field_name_must_be_hyperlink_exactly", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINKS \"x\"}{\\fldrslt f}}}",
        AttributedString("f") },
    { "other_fields_give_their_result", "{\\rtf1 {\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}}", AttributedString("3") },
    { "list_text_is_text", "{\\rtf1{\\listtext \\'95\\tab}item}", AttributedString(u"•\titem"_qs) },
    { "empty_document", "{\\rtf1}", AttributedString() },
    { "leading_white_space", "\r\n \t{\\rtf1 x}", AttributedString("x") },
    { "bytes_after_the_document_are_ignored", "{\\rtf1 a}b}{c", AttributedString("a") },
    { "truncated_document_keeps_what_was_read", "{\\rtf1 {\\b trunc", AttributedString("trunc", attr().bold()) },
    { "truncated_in_a_hex_byte", "{\\rtf1 a\\'e", AttributedString("a") },
    { "truncated_after_a_backslash", "{\\rtf1 a\\", AttributedString("a") },
    { "truncated_in_the_font_table", "{\\rtf1{\\fonttbl{\\f0 Ari", AttributedString() },
    { "stray_hex_escape", "{\\rtf1 a\\'zz}", AttributedString("azz") },
};

class RtfReadTest : public testing::TestWithParam<ReadCase> { };

TEST_P(RtfReadTest, Reads)
{
    const Result<AttributedString> result = readRtf(GetParam().rtf);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfReadTest, testing::ValuesIn(kReadCases),
    [](const auto& row) { return std::string(row.param.name); });

// Wraps content in depth groups, the outer \rtf1 group included: depth 3 around x gives {\rtf1
// {{x}}}. Depth must be at least 1, as the outer group is there in any case.
QByteArray nested(int depth, QByteArrayView content)
{
    return "{\\rtf1 " + QByteArray(depth - 1, '{') + content.toByteArray() + QByteArray(depth - 1, '}') + "}";
}

struct FailureCase {
    const char* name;
    QByteArray bytes;
    TextError expected;
    friend void PrintTo(const FailureCase& row, std::ostream* out) { *out << row.name; }
};

// The signature has to come first, so RTF later in a plain text does not count. The RTFD row gives
// its length, 27, to keep the zero bytes in the literal. The row of 100,000 open braces is cut
// short too, but must fail for its depth instead of being kept as a truncated document.
const FailureCase kFailureCases[] = {
    { "empty", "", TextError::NotRtf },
    { "plain_text", "Hello {\\rtf1 x}", TextError::NotRtf },
    { "almost_rtf", "{\\rtx1 x}", TextError::NotRtf },
    { "html", "<html><body>x</body></html>", TextError::NotRtf },
    { "flattened_rtfd", QByteArray("rtfd\0\0\0\0\3\0\0\0\2\0\0\0\7\0\0\0TXT.rtf", 27), TextError::RtfdNotSupported },
    { "groups_one_deeper_than_the_limit", nested(kMaxRtfGroupDepth + 1, "x"), TextError::NestingTooDeep },
    { "unbalanced_opening_braces", "{\\rtf1 " + QByteArray(100000, '{'), TextError::NestingTooDeep },
};

class RtfFailureTest : public testing::TestWithParam<FailureCase> { };

TEST_P(RtfFailureTest, Fails)
{
    const Result<AttributedString> result = readRtf(GetParam().bytes);
    ASSERT_FALSE(result);
    EXPECT_TRUE(hasCode(result.error(), GetParam().expected)) << result.error().description();
    EXPECT_FALSE(result.error().message.empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, RtfFailureTest, testing::ValuesIn(kFailureCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RtfReaderTest, ReadsGroupsUpToTheDepthLimit)
{
    // Together with the failing row one level deeper, this fixes the limit as the deepest level
    // still read.
    const Result<AttributedString> result = readRtf(nested(kMaxRtfGroupDepth, "x"));
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), AttributedString("x"));
}

TEST(RtfReaderTest, SkippedDestinationsMayNestPastTheLimit)
{
    // Skipped braces still have to be matched. If the reader lost count in the 10,000 pairs, the
    // skipped group would end at the wrong brace and the "b" behind it would be lost or the
    // document cut short.
    const QByteArray rtf = "{\\rtf1 a{\\*\\shppict" + QByteArray(10000, '{') + QByteArray(10000, '}') + "}b}";
    const Result<AttributedString> result = readRtf(rtf);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), AttributedString("ab"));
}

TEST(RtfReaderTest, ALeadByteNeverPairsWithTextOfAnotherGroup)
{
    // In Shift_JIS 0x82 0x61 is a full-width letter; here the two bytes belong
    // to different groups and must not meet.
    const Result<AttributedString> result = readRtf("{\\rtf1\\ansicpg932 {\\'82}a}");
    ASSERT_TRUE(result) << result.error().message;
    // 0x61 is the byte of "a", so a wrong pairing would swallow the letter and yield U+FF22. What
    // the lone lead byte turns into is left open.
    EXPECT_TRUE(result->string().endsWith(u'a'));
    EXPECT_FALSE(result->string().contains(u'\uFF22'));
}

TEST(RtfReaderTest, RefusesInputPastTheSizeLimit)
{
    QByteArray rtf = "{\\rtf1 ";
    // No closing brace is needed: truncated documents are accepted, so only the size, one byte
    // over, can cause the failure.
    rtf.resize(kMaxRtfBytes + 1, 'a');
    const Result<AttributedString> result = readRtf(rtf);
    ASSERT_FALSE(result);
    EXPECT_TRUE(hasCode(result.error(), TextError::InputTooLarge)) << result.error().description();
}

TEST(RtfReaderTest, RefusesMoreFormattingRunsThanTheLimit)
{
    QByteArray rtf = "{\\rtf1 ";
    // Each pass adds a bold and a plain run, and the loop makes kMaxRtfRuns / 2 + 1 passes, so the
    // total goes past the limit whether it is even or odd: a limit of 10 gives 6 passes and 12
    // runs.
    for (qsizetype i = 0; i <= kMaxRtfRuns / 2; ++i)
        rtf += "\\b x\\b0 y";
    const Result<AttributedString> result = readRtf(rtf + "}");
    ASSERT_FALSE(result);
    EXPECT_TRUE(hasCode(result.error(), TextError::InputTooLarge)) << result.error().description();
}

TEST(RtfReaderTest, ReadsATypicalWordProcessorDocument)
{
    // Raw line ends between the header lines are no text, but the backslash before the last one
    // makes it a paragraph end, which is why the bold run ends in a line feed. The space after
    // \'e9 is text, as a hex escape takes no delimiter.
    const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\cocoartf2709\n"
                           "\\cocoatextscaling0\\cocoaplatform0{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;"
                           "\\f1\\fswiss\\fcharset0 Helvetica-Bold;}\n"
                           "{\\colortbl;\\red255\\green255\\blue255;\\red251\\green2\\blue7;}\n"
                           "{\\*\\expandedcolortbl;;\\csgenericrgb\\c98431\\c0\\c2745;}\n"
                           "\\paperw11900\\paperh16840\\margl1440\\margr1440\\vieww11520\\viewh8400\\viewkind0\n"
                           "\\pard\\tx566\\tx1133\\pardirnatural\\partightenfactor0\n\n"
                           "\\f0\\fs24 \\cf0 Caf\\'e9 \n\\f1\\b \\cf2 bold\\\n}";
    const Result<AttributedString> result = readRtf(rtf);
    ASSERT_TRUE(result) << result.error().message;
    // \fs24 is 24 half-points, so 12. The colour table opens with an empty entry, number 0, so
    // \cf0 gives no colour and \cf2 the second one listed, 251, 2, 7.
    EXPECT_EQ(result.value(),
        spans({ { u"Café "_qs, attr().family("Helvetica").size(12) },
            { "bold\n", attr().bold().family("Helvetica-Bold").size(12).foreground(QColor(251, 2, 7)) } }));
}

} // namespace
} // namespace Platform
