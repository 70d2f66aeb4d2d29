/*
 * Checks how readHtml turns HTML bytes into attributed text, what it refuses, and that writeHtml's
 * output reads back as the same text. Small inputs go through tables that compare whole
 * AttributedString values, so a stray attribute fails as surely as a wrong character. Links, style
 * sheets, size and threads have tests of their own, since they need the palette, a file on disk,
 * generated input or several callers. Nesting rows check only whether the input is accepted, not
 * the text that comes out.
 */
#include <Platform/HtmlReader.h>
#include <Platform/HtmlWriter.h>

#include <Platform/TextError.h>

#include "TextTestSupport.h"

#include <QFile>
#include <QGuiApplication>
#include <QPalette>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

namespace Platform {
namespace {

struct HtmlReadCase {
    const char* name;
    // Raw bytes, not a string, because finding the encoding is part of the reading: the
    // windows-1251 row's bytes CF F0 E8 become При only if the meta tag is heeded.
    QByteArray html;
    AttributedString expected;
    // GoogleTest finds this friend by argument-dependent lookup and prints the row's name in place
    // of a dump of its bytes.
    friend void PrintTo(const HtmlReadCase& row, std::ostream* out) { *out << row.name; }
};

// Pixel sizes come out in points at 96 pixels to the inch, so 16px is 16 * 72 / 96 = 12. A line
// feed parts blocks and the last block adds none, so three blocks hold two line feeds, while a br
// element becomes U+2028 and stays inside its paragraph.
const HtmlReadCase kReadCases[] = {
    { "bold", "<b>b</b> <strong>s</strong>", spans({ { "b", attr().bold() }, { " ", {} }, { "s", attr().bold() } }) },
    { "normal_weight_is_not_bold", "<span style='font-weight:400'>n</span><span style='font-weight:600'>d</span>",
        spans({ { "n", {} }, { "d", attr().bold() } }) },
    { "italic_underline_strikethrough", "<i>i</i><u>u</u><s>s</s>",
        spans({ { "i", attr().italic() }, { "u", attr().underline() }, { "s", attr().strikethrough() } }) },
    { "colours", "<span style='color:#ff0000; background-color:#0000ff'>c</span>",
        AttributedString("c", attr().foreground(kRed).background(kBlue)) },
    { "transparent_background_is_none", "<span style='background-color:transparent'>t</span>", AttributedString("t") },
    { "font_family_and_point_size", "<span style=\"font-family:'DejaVu Serif'; font-size:10.5pt\">f</span>",
        AttributedString("f", attr().family("DejaVu Serif").size(10.5)) },
    { "pixel_size_in_points", "<span style='font-size:16px'>p</span>", AttributedString("p", attr().size(12)) },
    { "blocks_end_with_a_line_feed", "<p>a</p><p>b</p><div>c</div>", AttributedString("a\nb\nc") },
    { "line_break", "a<br>b", AttributedString(u"a\u2028b"_qs) },
    { "entities", "&lt;&amp;&gt; &eacute;&nbsp;", AttributedString(u"<&> é\u00A0"_qs) },
    { "images_leave_nothing", "a<img src='x.png'>b", AttributedString("ab") },
    { "utf8_without_a_charset", "<p>日本 😀</p>", AttributedString(u"日本 😀"_qs) },
    { "charset_from_the_meta_tag", "<meta charset='windows-1251'><p>\xcf\xf0\xe8</p>", AttributedString(u"При"_qs) },
    { "plain_text_is_read_as_html_text", "just text", AttributedString("just text") },
};

class HtmlReadTest : public testing::TestWithParam<HtmlReadCase> { };

TEST_P(HtmlReadTest, Reads)
{
    const Result<AttributedString> result = readHtml(GetParam().html);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), GetParam().expected);
}

// GoogleTest takes the row name as the test's suffix, so names must be unique within the table and
// use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlReadTest, testing::ValuesIn(kReadCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HtmlReaderTest, ReadsUtf16WithAByteOrderMark)
{
    // The byte order mark is the sole sign of UTF-16 here, as the markup names no charset.
    QStringEncoder encoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    const QByteArray html = encoder.encode(u"<b>日本</b>"_qs);
    const Result<AttributedString> result = readHtml(html);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), AttributedString(u"日本"_qs, attr().bold()));
}

TEST(HtmlReaderTest, LinksCarryTheirTargetAndTheHtmlLinkStyle)
{
    const Result<AttributedString> result = readHtml("<a href=\"https://example.com/x?a=1&amp;b=2\">here</a>");
    ASSERT_TRUE(result) << result.error().message;
    // Read field by field because the colour depends on the application's palette. The markup asks
    // for neither underline nor colour; both come with the link, and the entity in the address is
    // decoded to a plain ampersand.
    const TextAttributes attributes = result->attributesAt(0);
    EXPECT_EQ(attributes.link, "https://example.com/x?a=1&b=2");
    EXPECT_TRUE(attributes.underline);
    EXPECT_EQ(attributes.foregroundColor, QGuiApplication::palette().color(QPalette::Link));
}

TEST(HtmlReaderTest, LoadsNoLinkedResources)
{
    // A local style sheet that would make the text bold if it were read.
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QFile sheet(directory.filePath("bold.css"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("span { font-weight: bold; }");
    // Closing flushes the rule to disk, so that it is there to be found when readHtml runs.
    sheet.close();
    const QByteArray html = "<html><head><link rel='stylesheet' type='text/css' href='"
        + QUrl::fromLocalFile(sheet.fileName()).toEncoded() + "'></head><body><span>s</span></body></html>";

    const Result<AttributedString> result = readHtml(html);
    ASSERT_TRUE(result) << result.error().message;
    EXPECT_EQ(result.value(), AttributedString("s"));
}

TEST(HtmlReaderTest, RefusesInputPastTheSizeLimit)
{
    QByteArray html = "<p>";
    // Fills the new bytes with 'a', giving one flat paragraph a single byte over the limit, so
    // depth cannot be the cause of the refusal.
    html.resize(kMaxHtmlBytes + 1, 'a');
    const Result<AttributedString> result = readHtml(html);
    ASSERT_FALSE(result);
    EXPECT_TRUE(hasCode(result.error(), TextError::InputTooLarge)) << result.error().description();
}

// Joins count copies of unit and ends with one "x", so that the innermost open element has text:
// two copies of a div start tag give two open divs around "x".
QByteArray repeated(const QByteArray& unit, int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes += unit;
    return bytes + "x";
}

struct NestingCase {
    const char* name;
    QByteArray html;
    // True when the row must fail with NestingTooDeep. What counts is how many elements stay open
    // at once, not how many tags there are: 4,000 closed divs are read, as are 4,000 unclosed
    // paragraphs, since a new paragraph ends the one before.
    bool isRefused;
    friend void PrintTo(const NestingCase& row, std::ostream* out) { *out << row.name; }
};

// Each refused row would take the importer seconds to minutes; each read row
// is markup that looks deep to a naive count but is not.
const NestingCase kNestingCases[] = {
    { "divs_past_the_limit", repeated("<div>", 16'000), true },
    { "divs_at_the_limit", repeated("<div>", int(kMaxHtmlNesting)), false },
    { "bold_with_attributes", repeated("<b title='x'>", 4'000), true },
    { "nested_lists", repeated("<ul><li>", 2'000), true },
    { "unknown_elements", repeated("<x>", 4'000), true },
    { "inputs_hold_content_in_the_importer", repeated("<input>", 4'000), true },
    { "markup_inside_a_quoted_value_still_counts", "<a title=\"" + repeated("<div>", 4'000), true },
    { "slash_inside_quotes_does_not_empty_the_tag", repeated("<div x=\"/>\">", 4'000), true },
    { "markup_after_an_unclosed_comment", "<!--" + repeated("<div>", 4'000), true },
    { "closed_siblings", repeated("<div>a</div>", 4'000), false },
    { "empty_element_tags", repeated("<div/>", 4'000), false },
    { "paragraphs_and_items_end_their_own_kind", repeated("<p>a", 4'000) + repeated("<li>b", 4'000), false },
    { "table_cells_climb_to_their_row", "<table>" + repeated("<tr><td>a<td>b", 2'000), false },
    { "line_breaks_and_images", repeated("a<br><img src=x><hr>", 4'000), false },
    { "stray_end_tags", repeated("</div></p>", 4'000), false },
};

class HtmlNestingTest : public testing::TestWithParam<NestingCase> { };

TEST_P(HtmlNestingTest, RefusesOnlyDeepNesting)
{
    const Result<AttributedString> result = readHtml(GetParam().html);
    if (GetParam().isRefused) {
        ASSERT_FALSE(result);
        EXPECT_TRUE(hasCode(result.error(), TextError::NestingTooDeep)) << result.error().description();
    } else {
        EXPECT_TRUE(result) << result.error().message;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlNestingTest, testing::ValuesIn(kNestingCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HtmlReaderTest, ReadsOnSeveralThreadsAtOnce)
{
    const QByteArray html = "<p><b>bold</b> <span style='color:#ff0000; font-family:Serif'>red</span></p><p>two</p>";
    const AttributedString expected
        = spans({ { "bold", attr().bold() }, { " ", {} }, { "red", attr().foreground(kRed).family("Serif") }, { "\ntwo", {} } });
    // Sized before the threads start, so the references they hold stay valid, and each thread
    // writes only its own slot, which needs no lock. A slot stays empty if no read succeeded and
    // then differs from expected.
    std::vector<std::optional<AttributedString>> results(4);
    std::vector<std::thread> threads;
    for (auto& result : results) {
        threads.emplace_back([&html, &result] {
            for (int i = 0; i < 20; ++i) {
                const Result<AttributedString> read = readHtml(html);
                if (!read)
                    return;
                result = read.value();
            }
        });
    }
    // The joins must come before the results are read and before html and results go out of scope,
    // as the threads hold references to both.
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& result : results)
        EXPECT_EQ(result, expected);
}

struct HtmlRoundTripCase {
    const char* name;
    AttributedString text;
    friend void PrintTo(const HtmlRoundTripCase& row, std::ostream* out) { *out << row.name; }
};

// The link row sets its own underline and red, which must win over the style that HTML links get
// on reading. Its address holds an ampersand and quotes, which would break the attribute if
// written unescaped.
const HtmlRoundTripCase kRoundTripCases[] = {
    { "plain", AttributedString("plain") },
    { "every_attribute_but_link",
        AttributedString("x", attr().bold().italic().underline().strikethrough().family("DejaVu Sans").size(13.5).foreground(kGreen).background(kBlue)) },
    { "link_with_its_own_style",
        AttributedString("l", attr().underline().foreground(kRed).link("https://example.com/?a=1&b=\"2\"")) },
    { "markup_characters", AttributedString("<b>&amp;</b> \"q\" 'a'") },
    // Paragraph ends are read without attributes.
    { "paragraphs_and_line_breaks", spans({ { "a", attr().bold() }, { "\n", {} }, { u"b\u2028c"_qs, attr().bold() }, { "\n", {} } }) },
    { "outside_the_bmp", AttributedString(u"日本 😀 𝄞"_qs, attr().italic()) },
};

class HtmlRoundTripTest : public testing::TestWithParam<HtmlRoundTripCase> { };

TEST_P(HtmlRoundTripTest, ReadsBackWhatWasWritten)
{
    const Result<QByteArray> html = writeHtml(GetParam().text);
    ASSERT_TRUE(html) << html.error().message;
    const Result<AttributedString> read = readHtml(html.value());
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read.value(), GetParam().text) << html->toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, HtmlRoundTripTest, testing::ValuesIn(kRoundTripCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HtmlWriterTest, LeavesTheKitsDrawingAttributesOut)
{
    const AttributedString drawn("x", attr().italic().kern(2).baselineOffset(-1).alignment(TextAlignment::Right));
    const Result<QByteArray> html = writeHtml(drawn);
    ASSERT_TRUE(html) << html.error().message;
    // Compares the exact bytes with those for italic text alone, so kerning, baseline offset and
    // alignment may leave no trace in the markup.
    EXPECT_EQ(html.value(), writeHtml(AttributedString("x", attr().italic())).value());
}

} // namespace
} // namespace Platform
