/*
 * Pins down how a page's head is read. One table feeds small documents to parseHtmlHead() and
 * compares the parts found; another asks reachesHeadEnd() whether the bytes so far contain the end
 * of the head. Two separate tests cover the title's length limit, one of them with input chosen to
 * be slow for a careless parser.
 */
#include "HtmlHead.h"

#include <gtest/gtest.h>

using namespace Platform;

namespace {

// One row of the parser table. An empty `contentType` stands for a response that names no type,
// and parts left unset in `expected` must be absent from the result.
struct HeadCase {
    const char* name;
    QByteArray html;
    QByteArray contentType;
    HtmlHead expected;
};

HtmlHead titled(const QString& title)
{
    HtmlHead head;
    head.title = title;
    return head;
}

HtmlHead withIcons(QStringList touchIcons, QStringList icons)
{
    HtmlHead head;
    head.touchIcons = std::move(touchIcons);
    head.icons = std::move(icons);
    return head;
}

// What the "all_parts" row must give. The plain title is kept beside the Open Graph one, since
// choosing between them is left to the caller, and the second title in the body must not show up.
HtmlHead fullHead()
{
    HtmlHead head;
    head.title = QStringLiteral("Plain");
    head.openGraphTitle = QStringLiteral("Open Graph");
    head.openGraphImage = QStringLiteral("/og.jpg");
    head.icons = QStringList { QStringLiteral("img/icon.png") };
    return head;
}

class HtmlHeadTest : public testing::TestWithParam<HeadCase> {};

TEST_P(HtmlHeadTest, Parses)
{
    const HtmlHead head = parseHtmlHead(GetParam().html, GetParam().contentType);
    // The parts are compared one by one, so a failure tells which of them went wrong.
    EXPECT_EQ(head.title, GetParam().expected.title);
    EXPECT_EQ(head.openGraphTitle, GetParam().expected.openGraphTitle);
    EXPECT_EQ(head.openGraphImage, GetParam().expected.openGraphImage);
    EXPECT_EQ(head.touchIcons, GetParam().expected.touchIcons);
    EXPECT_EQ(head.icons, GetParam().expected.icons);
}

// Several rows come in pairs around a boundary. A numeric reference at the length bound is
// decoded, while one more leading zero leaves it as text; 1114112 is 0x110000, one past the last
// Unicode code point, and becomes U+FFFD just as a lone surrogate does. The "cut" rows stand for
// pages truncated by the download limit: an unfinished tag is dropped, but an unfinished title is
// kept.
const HeadCase kHeadCases[] = {
    { "all_parts",
        "<!doctype html><html><head><meta charset=utf-8><title>Plain</title>"
        "<meta property=\"og:title\" content=\"Open Graph\"><meta property='og:image' content='/og.jpg'>"
        "<link rel=\"icon\" href=\"img/icon.png\"></head><body><title>Body</title></body></html>",
        "text/html", fullHead() },
    { "upper_case_and_unquoted", "<HTML><HEAD><TITLE>Loud</TITLE><META PROPERTY=og:title CONTENT=Shout></HEAD>", {},
        [] {
            // Parts without a helper of their own are filled in by a lambda called on the spot,
            // which keeps the expectation inside its row.
            HtmlHead head = titled(QStringLiteral("Loud"));
            head.openGraphTitle = QStringLiteral("Shout");
            return head;
        }() },
    { "references_and_white_space", "<title>\n  Fish &amp; Chips&nbsp;&#8211;&#x20AC;5 &bogus; &lt;b&gt;\t</title>", {},
        titled(QString::fromUtf8("Fish & Chips \u2013\u20ac5 &bogus; <b>")) },
    { "ampersands_that_start_no_reference_stay", "<title>a && b &amp c; &#; &#x; &amp;&#65;</title>", {},
        titled(QStringLiteral("a && b &amp c; &#; &#x; &A")) },
    { "reference_at_the_length_bound", "<title>&#x000000041;&#x0000000041;</title>", {},
        titled(QStringLiteral("A&#x0000000041;")) },
    { "invalid_code_point_is_replaced", "<title>a&#xD800;b&#1114112;c</title>", {},
        titled(QString::fromUtf8("a\uFFFDb\uFFFDc")) },
    { "first_title_counts", "<title>One</title><title>Two</title>", {}, titled(QStringLiteral("One")) },
    { "empty_title_is_none", "<title>  </title>", {}, {} },
    { "title_in_script_and_comment_ignored",
        "<head><script>var s = '<title>Script</title>';</script><!-- <title>Comment</title> -->"
        "<style>p::after { content: '<title>'; }</style><title>Real</title></head>",
        {}, titled(QStringLiteral("Real")) },
    { "stops_at_head_end", "<head></head><title>Late</title><link rel=icon href=/late.png>", {}, {} },
    { "stops_at_body", "<title>Early</title><body><link rel=icon href=/late.png>", {},
        titled(QStringLiteral("Early")) },
    { "cut_inside_a_tag", "<title>Kept</title><link rel=icon href=\"/cut", {}, titled(QStringLiteral("Kept")) },
    { "cut_inside_the_title", "<title>Half a ti", {}, titled(QStringLiteral("Half a ti")) },
    { "icon_kinds",
        "<link rel=\"shortcut icon\" href=\"/favicon.png\"><link rel=apple-touch-icon href=/touch.png>"
        "<link rel=\"icon\" type=\"image/svg+xml\" href=\"/vector\"><link rel=icon href=\"/logo.SVG?v=2\">"
        "<link rel=mask-icon href=/mask.svg><link rel=\"apple-touch-icon-precomposed\" href=\"/pre.png\">"
        "<link rel=stylesheet href=/s.css><link rel=icon>",
        {}, withIcons({ "/touch.png", "/pre.png" }, { "/favicon.png" }) },
    { "href_references_decoded", "<link rel=icon href=\"/i.png?a=1&amp;b=2\">", {},
        withIcons({}, { "/i.png?a=1&b=2" }) },
    { "meta_by_name", "<meta name=\"og:image\" content=\" https://cdn.example/x.jpg \">", {},
        [] {
            // The row also shows that `name` is accepted in place of `property`, and that white
            // space around the value is trimmed.
            HtmlHead head;
            head.openGraphImage = QStringLiteral("https://cdn.example/x.jpg");
            return head;
        }() },
    { "header_charset_latin1", "<title>Caf\xe9</title>", "text/html; charset=ISO-8859-1",
        titled(QString::fromUtf8("Caf\u00e9")) },
    { "meta_charset_latin1", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">"
                             "<title>Caf\xe9</title>",
        {}, titled(QString::fromUtf8("Caf\u00e9")) },
    { "utf8_by_default", "<title>Caf\xc3\xa9</title>", {}, titled(QString::fromUtf8("Caf\u00e9")) },
    { "bad_utf8_replaced", "<title>a\xff b</title>", "text/html; charset=utf-8", titled(QString::fromUtf8("a\uFFFD b")) },
    { "stray_angle_brackets", "<title>1 < 2</title><meta property=og:title content=\"x > y\">", {},
        [] {
            // A "<" followed by a space opens no tag, and a ">" inside quotes does not end one.
            HtmlHead head = titled(QStringLiteral("1 < 2"));
            head.openGraphTitle = QStringLiteral("x > y");
            return head;
        }() },
};

// The row's name becomes part of the test's name, so it has to be unique in the table and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, HtmlHeadTest, testing::ValuesIn(kHeadCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HtmlHeadLimitTest, LongTitleIsCut)
{
    const QByteArray html = "<title>" + QByteArray(kMaxTitleLength * 3, 'x') + "</title>";
    const HtmlHead head = parseHtmlHead(html, {});
    // The next line dereferences the title, so the test has to stop here when there is none.
    ASSERT_TRUE(head.title);
    EXPECT_EQ(head.title->size(), kMaxTitleLength);
}

TEST(HtmlHeadLimitTest, TitleOfAmpersandsIsCut)
{
    // Any ampersand might begin a reference, so a parser that looked for the ";" without a bound
    // would scan the rest of the 2 MiB again for each one. The first title has no ";" at all, the
    // second has one at the very end.
    for (const QByteArray& title : { QByteArray(2 * 1024 * 1024, '&'), QByteArray(2 * 1024 * 1024, '&') + "&amp;" }) {
        const HtmlHead head = parseHtmlHead("<title>" + title + "</title>", {});
        ASSERT_TRUE(head.title);
        EXPECT_EQ(*head.title, QString(kMaxTitleLength, u'&'));
    }
}

// `from` is where the new bytes are taken to begin; what lies well before it counts as already
// searched.
struct HeadEndCase {
    const char* name;
    QByteArray bytes;
    qsizetype from;
    bool expected;
};

class HeadEndTest : public testing::TestWithParam<HeadEndCase> {};

TEST_P(HeadEndTest, Finds) { EXPECT_EQ(reachesHeadEnd(GetParam().bytes, GetParam().from), GetParam().expected); }

// In the split row the marker starts at byte 16 but the search is told to begin at 19, so it must
// look back a little to find it. The last row limits that: a marker at byte 0 is not found again
// from 50.
const HeadEndCase kHeadEndCases[] = {
    { "head_end", "<title>x</title></HEAD>", 0, true },
    { "body", "<title>x</title><Body class=a>", 0, true },
    { "marker_split_across_reads", "<title>x</title></he" "ad>", 19, true },
    { "none_yet", "<head><title>x</title>", 0, false },
    { "before_from_not_searched_again", "</head>" + QByteArray(100, ' '), 50, false },
};

INSTANTIATE_TEST_SUITE_P(Cases, HeadEndTest, testing::ValuesIn(kHeadEndCases),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
