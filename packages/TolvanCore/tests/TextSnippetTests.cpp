#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace TolvanCore {
namespace {

class TextSnippetTest : public ModelTesting::ModelTest {};

struct PreviewCase {
    const char* name;
    QString text;
    qsizetype previewLength;
    qint64 textLength;
    // A plain text that is its own preview keeps it only in its content.
    bool isPreviewStored;
};

class TextPreviewTest : public ModelTesting::ModelTest, public testing::WithParamInterface<PreviewCase> {};

TEST_P(TextPreviewTest, CutsThePreviewAt500Utf16Units)
{
    TextSnippet* item = TextSnippet::make(GetParam().text, context());
    ASSERT_NE(item, nullptr);
    // As made, and as read back from the store.
    for (int pass = 0; pass < 2; ++pass) {
        ASSERT_TRUE(item->preview());
        EXPECT_EQ(item->preview()->length(), GetParam().previewLength);
        EXPECT_EQ(item->preview()->string(), GetParam().text.left(GetParam().previewLength));
        EXPECT_TRUE(item->isPlainText());
        EXPECT_EQ(item->textLength(), GetParam().textLength);
        EXPECT_EQ(!item->value("preview").isNull(), GetParam().isPreviewStored);
        save();
        context().refresh(*item, Platform::MergeChanges::Discard);
    }
}

const PreviewCase kPreviews[] = {
    { "empty", QString(), 0, 0, true },
    { "short_whole", QStringLiteral("Hello, world"), 12, 12, false },
    { "units_500_whole", QString(500, u'a'), 500, 500, false },
    { "units_501_cut", QString(501, u'a'), 500, 501, true },
    { "surrogates_whole", QString::fromUtf8("😀").repeated(250), 500, 500, false },
    // Counted in UTF-16 units: 300 emoji are 600 units.
    { "surrogates_count_twice", QString::fromUtf8("😀").repeated(300), 500, 600, true },
};

INSTANTIATE_TEST_SUITE_P(Cases, TextPreviewTest, testing::ValuesIn(kPreviews),
    [](const auto& row) { return std::string(row.param.name); });

struct ChecksumCase {
    const char* name;
    QString text;
    const char* checksum;
};

class TextChecksumTest : public testing::TestWithParam<ChecksumCase> {};

TEST_P(TextChecksumTest, IsTheCrc32OfTheUtf8Text)
{
    EXPECT_EQ(TextSnippet::checksum({ PasteboardItem::textItem(GetParam().text) }), QString::fromUtf8(GetParam().checksum));
}

const ChecksumCase kChecksums[] = {
    { "empty", QString(), "00000000" },
    { "hello", QStringLiteral("hello"), "3610a686" },
    { "leading_zero_byte", QStringLiteral("The quick brown fox jumps over the lazy dog"), "414fa339" },
    { "non_ascii", QString::fromUtf8("é"), "0e048d3e" },
};

INSTANTIATE_TEST_SUITE_P(Cases, TextChecksumTest, testing::ValuesIn(kChecksums),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(TextSnippetTest, RichAndPlainCopiesOfOneTextShareTheChecksum)
{
    PasteboardItem rich;
    rich.setData("{\\rtf1\\ansi {\\b hello}}", "public.rtf");
    rich.setData("hello", "public.utf8-plain-text");
    EXPECT_EQ(TextSnippet::checksum({ rich }), TextSnippet::checksum({ PasteboardItem::textItem("hello") }));
    EXPECT_EQ(TextSnippet::checksum({ PasteboardItem::textItem("hello"), PasteboardItem::textItem("other") }),
        TextSnippet::checksum({ PasteboardItem::textItem("hello") }));
}

// An editor may offer its text as RTF alone: the text read from it names the
// item as plain text beside it would, and the item keeps the formatting.
TEST_F(TextSnippetTest, RichTextAloneIsNamedByItsText)
{
    PasteboardItem rich;
    rich.setData("{\\rtf1\\ansi {\\b hello}}", "public.rtf");
    EXPECT_EQ(TextSnippet::checksum({ rich }), TextSnippet::checksum({ PasteboardItem::textItem("hello") }));
    TextSnippet* item = TextSnippet::make({ rich }, context());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isPlainText());
    EXPECT_EQ(item->textLength(), 5);
}

TEST_F(TextSnippetTest, RichTextWhoseTextCannotBeReadMakesNoItem)
{
    PasteboardItem rich;
    rich.setData("not a document", "public.rtf");
    EXPECT_FALSE(TextSnippet::checksum({ rich }));
    EXPECT_EQ(TextSnippet::make({ rich }, context()), nullptr);
    EXPECT_EQ(TextSnippet::make(std::vector<PasteboardItem> {}, context()), nullptr);
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(TextSnippetTest, BoldPreviewIsNotPlainAndRoundTripsThroughTheStore)
{
    PasteboardItem rich;
    rich.setData("{\\rtf1\\ansi plain {\\b bold}}", "public.rtf");
    rich.setData("plain bold", "public.utf8-plain-text");
    TextSnippet* item = TextSnippet::make({ rich }, context());
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(item->isPlainText());
    EXPECT_FALSE(item->value("preview").isNull()) << "a rich preview is not its content's text";
    const auto preview = item->preview();
    save();
    context().refresh(*item, Platform::MergeChanges::Discard);
    EXPECT_EQ(item->preview(), preview);

    TextSnippet* plain = TextSnippet::make(QStringLiteral("plain"), context());
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(plain->isPlainText());
}

// Browsers, GTK and Qt programs copy their formatting as HTML: where no RTF
// comes with it, the HTML gives the item its formatting, and its text when
// no plain text comes with it either.
struct HtmlCase {
    const char* name;
    std::vector<std::pair<const char*, QByteArray>> content;
    QString text;
    Platform::TextAttributes firstRun;
};

Platform::TextAttributes boldRun()
{
    Platform::TextAttributes bold;
    bold.bold = true;
    return bold;
}

Platform::TextAttributes italicRun()
{
    Platform::TextAttributes italic;
    italic.italic = true;
    return italic;
}

const HtmlCase kHtmlCases[] = {
    { "beside_plain_text", { { "public.html", "<p><b>Bold</b> words</p>" }, { "public.utf8-plain-text", "Bold words" } },
        "Bold words", boldRun() },
    { "alone", { { "public.html", "<meta charset='utf-8'><b>Bold</b> words" } }, "Bold words", boldRun() },
    { "after_rtf", { { "public.html", "<b>Bold</b> words" }, { "public.rtf", "{\\rtf1\\ansi {\\i Bold} words}" },
        { "public.utf8-plain-text", "Bold words" } }, "Bold words", italicRun() },
};

class TextHtmlTest : public ModelTesting::ModelTest, public testing::WithParamInterface<HtmlCase> {};

TEST_P(TextHtmlTest, ShowsItsFormattingAndGivesItsText)
{
    PasteboardItem copied;
    for (const auto& [type, bytes] : GetParam().content)
        copied.setData(bytes, QString::fromUtf8(type));
    // Named by its text, so a plain copy of the same words finds the item.
    EXPECT_EQ(TextSnippet::checksum({ copied }), TextSnippet::checksum({ PasteboardItem::textItem(GetParam().text) }));
    TextSnippet* item = TextSnippet::make({ copied }, context());
    ASSERT_NE(item, nullptr);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_FALSE(item->isPlainText());
        ASSERT_TRUE(item->preview());
        EXPECT_EQ(item->preview()->string(), GetParam().text);
        EXPECT_EQ(item->preview()->attributesAt(0).bold, GetParam().firstRun.bold);
        EXPECT_EQ(item->preview()->attributesAt(0).italic, GetParam().firstRun.italic);
        EXPECT_EQ(item->textLength(), GetParam().text.size());
        EXPECT_EQ(item->sharingItems(), std::vector<QVariant> { GetParam().text });
        EXPECT_EQ(item->plainTextPasteboardItems(), std::vector { PasteboardItem::textItem(GetParam().text) });
        save();
        context().refresh(*item, Platform::MergeChanges::Discard);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TextHtmlTest, testing::ValuesIn(kHtmlCases),
    [](const auto& row) { return std::string(row.param.name); });

// Before HTML was read, a short copy of HTML and plain text was measured as
// plain and stored without a preview: it still reads back its plain text.
TEST_F(TextSnippetTest, OlderHtmlCopyStoredWithoutAPreviewShowsItsPlainText)
{
    PasteboardItem copied;
    copied.setData("<b>Bold</b> words", "public.html");
    copied.setData("Bold words", "public.utf8-plain-text");
    const auto archive = PasteboardItem::archiveList({ copied });
    ASSERT_TRUE(archive);
    const auto plainFacts = TextSnippet::measure({ PasteboardItem::textItem("Bold words") });
    ASSERT_TRUE(plainFacts);
    TextSnippet* item
        = TextSnippet::make(SnippetContent { *TextSnippet::checksum({ copied }), *archive }, *plainFacts, context());
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(item->value("preview").isNull());
    EXPECT_EQ(item->preview(), Platform::AttributedString("Bold words"));
    EXPECT_TRUE(item->isPlainText());
}

TEST_F(TextSnippetTest, SharingItemsAreThePlainTexts)
{
    PasteboardItem image;
    image.setData("x", "public.png");
    TextSnippet* item = TextSnippet::make(std::vector<PasteboardItem> { PasteboardItem::textItem("a"), image, PasteboardItem::textItem("b") }, context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->sharingItems(), (std::vector<QVariant> { QString("a"), QString("b") }));
}

} // namespace
} // namespace TolvanCore

namespace TolvanCore {
namespace {

// Plain text is measured on its bytes; the preview, the length and the
// checksum must be exactly what converting the whole text gives, or a
// re-copy of a stored text would not find its item.
struct BytesCase {
    const char* name;
    QByteArray bytes;
};

QByteArray repeated(const char* unit, int times)
{
    QByteArray bytes;
    for (int index = 0; index < times; ++index)
        bytes += unit;
    return bytes;
}

const BytesCase kBytesCases[] = {
    { "short_ascii", "hello" },
    { "long_ascii", repeated("abcdefghij", 100) },
    { "byte_order_mark", "\xEF\xBB\xBFwith a mark" },
    { "three_byte_characters", repeated("\xE2\x82\xAC", 800) },
    // 499 units then an emoji: the cut at 500 falls inside its surrogate pair.
    { "surrogate_pair_across_the_cut", repeated("a", 499) + repeated("\xF0\x9F\x98\x80", 5) },
    { "only_emoji", repeated("\xF0\x9F\x98\x80", 600) },
    { "mixed_widths", repeated("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 300) },
    { "empty", "" },
};

class TextMeasureTest : public testing::TestWithParam<BytesCase> {};

TEST_P(TextMeasureTest, MatchesTheWholeConvertedText)
{
    PasteboardItem item;
    item.setData(GetParam().bytes, QStringLiteral("public.utf8-plain-text"));
    const std::vector<PasteboardItem> items { item };
    const auto facts = TextSnippet::measure(items);
    ASSERT_TRUE(facts);
    const QString whole = QString::fromUtf8(GetParam().bytes);
    const Platform::AttributedString text(whole);
    const Platform::AttributedString expected
        = text.length() < TextSnippet::kPreviewLength + 1 ? text : text.substring(0, TextSnippet::kPreviewLength);
    EXPECT_EQ(facts->preview, expected);
    EXPECT_EQ(facts->textLength, whole.size());

    // The checksum of the text as text.
    const QByteArray roundTrip = whole.toUtf8();
    const auto crc = static_cast<quint32>(::crc32(0, reinterpret_cast<const Bytef*>(roundTrip.constData()), uInt(roundTrip.size())));
    EXPECT_EQ(TextSnippet::checksum(items), QStringLiteral("%1").arg(crc, 8, 16, QLatin1Char('0')));
}

INSTANTIATE_TEST_SUITE_P(Cases, TextMeasureTest, testing::ValuesIn(kBytesCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TextMeasureInvalidTest, BytesThatAreNotUtf8AreNoText)
{
    PasteboardItem item;
    // An encoded surrogate and an overlong "/".
    item.setData(QByteArray("\xED\xA0\x80 and \xC0\xAF"), QStringLiteral("public.utf8-plain-text"));
    EXPECT_FALSE(TextSnippet::measure({ item }));
    EXPECT_FALSE(TextSnippet::checksum({ item }));
}

} // namespace
} // namespace TolvanCore
