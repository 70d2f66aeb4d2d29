#include <TolvanCore/PasteboardItem.h>

#include <Platform/RtfWriter.h>

#include <QBuffer>
#include <QColor>

#include <gtest/gtest.h>

using namespace TolvanCore;

namespace {

const QByteArray kInvalidUtf8("\xc3\x28", 2);

PasteboardItem itemWith(std::initializer_list<std::pair<const char*, QByteArray>> contents)
{
    PasteboardItem item;
    for (const auto& [type, bytes] : contents)
        item.setData(bytes, type);
    return item;
}

QByteArray encodedImage(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes;
}

QImage filledImage(int width, int height, QColor color)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// ---- plain text

struct StringCase {
    const char* name;
    PasteboardItem item;
    std::optional<QString> expected;
};

void PrintTo(const StringCase& row, std::ostream* os) { *os << row.name; }

const StringCase kStringCases[] = {
    { "no_types", {}, std::nullopt },
    { "url_only_gives_its_text", itemWith({ { "public.url", "https://example.com/a" } }), "https://example.com/a" },
    { "invalid_utf8_is_passed_over",
        itemWith({ { "public.plain-text", kInvalidUtf8 }, { "public.text", "from text" } }), "from text" },
    { "plain_text_comes_first",
        itemWith({ { "public.url", "u" }, { "public.text", "t" }, { "public.utf8-plain-text", "8" },
            { "public.plain-text", "p" } }),
        "p" },
    { "utf8_before_text", itemWith({ { "public.text", "t" }, { "public.utf8-plain-text", "8" } }), "8" },
    { "other_types_are_no_text", itemWith({ { "public.html", "<b>x</b>" }, { "public.rtf", "{\\rtf1 x}" } }),
        std::nullopt },
    { "all_invalid", itemWith({ { "public.utf8-plain-text", kInvalidUtf8 }, { "public.url", kInvalidUtf8 } }),
        std::nullopt },
    { "empty_text_is_a_text", itemWith({ { "public.utf8-plain-text", "" } }), "" },
};

class PasteboardItemStringTest : public testing::TestWithParam<StringCase> {};

TEST_P(PasteboardItemStringTest, ReadsTheFirstValidTextType)
{
    EXPECT_EQ(GetParam().item.string(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Items, PasteboardItemStringTest, testing::ValuesIn(kStringCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardItemTest, ReadsBytesWhetherOrNotTheirTypeIsListed)
{
    // As an archive from elsewhere may hold it: bytes, but no listing.
    auto item = PasteboardItem::decode(Platform::KeyedUnarchiver(Platform::ArchiveMap {
        { "types", Platform::ArchiveArray {} },
        { "data", Platform::ArchiveMap { { "public.text", QByteArray("t") } } },
    }));
    ASSERT_TRUE(item);
    EXPECT_TRUE(item->types().isEmpty());
    EXPECT_EQ(item->string(), "t");
}

// ---- rich text

Platform::AttributedString boldText(const QString& text)
{
    Platform::TextAttributes bold;
    bold.bold = true;
    return Platform::AttributedString(text, bold);
}

TEST(PasteboardItemRichTextTest, ReadsRtfInTheOrderOfTheRichTextTypes)
{
    auto item = itemWith({
        { "public.rtf", Platform::writeRtf(Platform::AttributedString("plain rtf")) },
        { "com.apple.rtfd", Platform::writeRtf(boldText("from rtfd type")) },
    });
    auto text = item.attributedString();
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, boldText("from rtfd type"));
}

TEST(PasteboardItemRichTextTest, PassesOverBytesThatNoReaderTakes)
{
    auto item = itemWith({
        { "com.apple.flat-rtfd", QByteArray("rtfd\x00\x00\x00\x00", 8) },
        { "public.rtf", Platform::writeRtf(boldText("rich")) },
    });
    EXPECT_EQ(item.attributedString(), boldText("rich"));
}

TEST(PasteboardItemRichTextTest, FallsBackToThePlainTextWithoutAttributes)
{
    auto item = itemWith({
        { "com.apple.flat-rtfd", QByteArray("rtfd\x00\x00\x00\x00", 8) },
        { "public.rtf", "not a document" },
        { "public.utf8-plain-text", "plain" },
    });
    auto text = item.attributedString();
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string(), "plain");
    EXPECT_TRUE(text->hasNoAttributes());

    EXPECT_EQ(itemWith({ { "public.rtf", "not a document" } }).attributedString(), std::nullopt);
    EXPECT_EQ(PasteboardItem().attributedString(), std::nullopt);
}

TEST(PasteboardItemRichTextTest, ReadsHtmlWhereNoRtfIsOffered)
{
    const auto html = itemWith({ { "public.html", "<p>plain <b>rich</b></p>" }, { "public.utf8-plain-text", "other" } });
    EXPECT_EQ(html.attributedString(), Platform::AttributedString("plain ") + boldText("rich"));

    const auto rtfFirst = itemWith({ { "public.html", "<i>from html</i>" }, { "public.rtf", Platform::writeRtf(boldText("from rtf")) } });
    EXPECT_EQ(rtfFirst.attributedString(), boldText("from rtf"));

    // Markup the reader refuses (nested past its limit) leaves the plain text.
    const QByteArray deep = QByteArray("<div>").repeated(300) + "x";
    const auto refused = itemWith({ { "public.html", deep }, { "public.utf8-plain-text", "plain" } });
    EXPECT_EQ(refused.attributedString(), Platform::AttributedString("plain"));
}

struct AnyTextCase {
    const char* name;
    PasteboardItem item;
    std::optional<QString> expected;
};

void PrintTo(const AnyTextCase& row, std::ostream* os) { *os << row.name; }

const AnyTextCase kAnyTextCases[] = {
    { "plain_text_as_it_is", itemWith({ { "public.html", "<b>html</b>" }, { "public.utf8-plain-text", "plain" } }), "plain" },
    { "text_of_html_alone", itemWith({ { "public.html", "<p>one</p><p>two</p>" } }), "one\ntwo" },
    { "text_of_rtf_alone", itemWith({ { "public.rtf", "{\\rtf1\\ansi {\\b rich}}" } }), "rich" },
    { "unreadable_rtf_alone", itemWith({ { "public.rtf", "not a document" } }), std::nullopt },
    { "refused_html_alone", itemWith({ { "public.html", QByteArray("<div>").repeated(300) } }), std::nullopt },
    { "no_text", itemWith({ { "public.png", "x" } }), std::nullopt },
};

class PasteboardItemAnyTextTest : public testing::TestWithParam<AnyTextCase> {};

TEST_P(PasteboardItemAnyTextTest, IsThePlainTextElseTheRichTextsText)
{
    EXPECT_EQ(GetParam().item.plainTextOrRichText(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Items, PasteboardItemAnyTextTest, testing::ValuesIn(kAnyTextCases),
    [](const auto& row) { return std::string(row.param.name); });

// ---- image

TEST(PasteboardItemImageTest, TakesTheFirstImageTypeThatDecodes)
{
    const QImage red = filledImage(3, 2, Qt::red);
    const QImage blue = filledImage(4, 4, Qt::blue);

    auto tiffAfterBrokenJpeg = itemWith({
        { "public.jpeg", "\xff\xd8\xff broken" },
        { "public.tiff", encodedImage(red, "TIFF") },
    });
    auto image = tiffAfterBrokenJpeg.image();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(3, 2));
    EXPECT_EQ(image->pixelColor(0, 0), QColor(Qt::red));

    auto pngFirst = itemWith({
        { "public.tiff", encodedImage(red, "TIFF") },
        { "public.png", encodedImage(blue, "PNG") },
    });
    ASSERT_TRUE(pngFirst.image());
    EXPECT_EQ(pngFirst.image()->size(), QSize(4, 4));

    EXPECT_EQ(itemWith({ { "public.png", "no image" }, { "com.apple.icns", "icns" } }).image(), std::nullopt);
    EXPECT_EQ(itemWith({ { "public.utf8-plain-text", encodedImage(red, "PNG") } }).image(), std::nullopt);
}

// ---- links

struct UrlCase {
    const char* name;
    PasteboardItem item;
    std::optional<QString> expected; // fully encoded
};

void PrintTo(const UrlCase& row, std::ostream* os) { *os << row.name; }

const UrlCase kUrlCases[] = {
    { "url_type", itemWith({ { "public.url", "https://example.com/x?q=1" } }), "https://example.com/x?q=1" },
    { "url_type_of_any_scheme", itemWith({ { "public.url", "mailto:someone@example.com" } }),
        "mailto:someone@example.com" },
    { "url_type_invalid_falls_back_to_plain_text",
        itemWith({ { "public.url", "https://exa mple.com" }, { "public.utf8-plain-text", "https://example.org" } }),
        "https://example.org" },
    { "url_type_beats_plain_text",
        itemWith({ { "public.utf8-plain-text", "https://example.org" }, { "public.url", "https://example.com" } }),
        "https://example.com" },
    { "plain_text_without_scheme", itemWith({ { "public.utf8-plain-text", "example.com" } }), std::nullopt },
    { "plain_text_space_is_percent_encoded", itemWith({ { "public.utf8-plain-text", "https://example.com/a b" } }),
        "https://example.com/a%20b" },
    { "plain_text_keeps_query_and_fragment",
        itemWith({ { "public.utf8-plain-text", "https://example.com/p?a=1&b=$#top" } }),
        "https://example.com/p?a=1&b=$#top" },
    { "plain_text_percent_is_encoded_again", itemWith({ { "public.utf8-plain-text", "https://example.com/%41" } }),
        "https://example.com/%2541" },
    { "plain_text_non_ascii_is_encoded", itemWith({ { "public.utf8-plain-text", "https://example.com/ü" } }),
        "https://example.com/%C3%BC" },
    { "plain_text_without_host", itemWith({ { "public.utf8-plain-text", "mailto:someone@example.com" } }),
        std::nullopt },
    { "plain_text_sentence", itemWith({ { "public.utf8-plain-text", "see you at 5" } }), std::nullopt },
    { "no_text", itemWith({ { "public.png", "x" } }), std::nullopt },
};

class PasteboardItemUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(PasteboardItemUrlTest, ReadsTheLink)
{
    auto url = GetParam().item.url();
    if (!GetParam().expected) {
        EXPECT_EQ(url, std::nullopt) << url->toString().toStdString();
        return;
    }
    ASSERT_TRUE(url);
    EXPECT_EQ(url->toString(QUrl::FullyEncoded), *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Items, PasteboardItemUrlTest, testing::ValuesIn(kUrlCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardItemTest, ReadsFileUrlAndUrlNameAsUtf8)
{
    auto item = itemWith({ { "public.file-url", "file:///tmp/a%20b.txt" }, { "public.url-name", "Grüße" } });
    ASSERT_TRUE(item.fileURL());
    EXPECT_EQ(item.fileURL()->toLocalFile(), "/tmp/a b.txt");
    EXPECT_EQ(item.urlName(), QString::fromUtf8("Grüße"));

    auto broken = itemWith({ { "public.file-url", kInvalidUtf8 }, { "public.url-name", kInvalidUtf8 } });
    EXPECT_EQ(broken.fileURL(), std::nullopt);
    EXPECT_EQ(broken.urlName(), std::nullopt);

    EXPECT_EQ(itemWith({ { "public.file-url", "file:///a b" } }).fileURL(), std::nullopt);
    EXPECT_EQ(itemWith({ { "public.file-url", "" } }).fileURL(), std::nullopt);
    EXPECT_EQ(PasteboardItem().fileURL(), std::nullopt);
    EXPECT_EQ(PasteboardItem().urlName(), std::nullopt);
}

// ---- factories and writers

TEST(PasteboardItemTest, FactoriesListTheirTypesInOrder)
{
    auto text = PasteboardItem::textItem(QString::fromUtf8("Grüße"));
    EXPECT_EQ(text.types(), QStringList { "public.utf8-plain-text" });
    EXPECT_EQ(text.data("public.utf8-plain-text"), QString::fromUtf8("Grüße").toUtf8());

    auto link = PasteboardItem::linkItem(QUrl("https://example.com/a b"), QString("Example"));
    EXPECT_EQ(link.types(), (QStringList { "public.utf8-plain-text", "public.url", "public.url-name" }));
    EXPECT_EQ(link.data("public.utf8-plain-text"), QByteArray("https://example.com/a%20b"));
    EXPECT_EQ(link.data("public.url"), QByteArray("https://example.com/a%20b"));
    EXPECT_EQ(link.urlName(), "Example");
    EXPECT_EQ(link.url(), QUrl("https://example.com/a%20b"));

    auto untitled = PasteboardItem::linkItem(QUrl("https://example.com"));
    EXPECT_EQ(untitled.types(), (QStringList { "public.utf8-plain-text", "public.url" }));
}

TEST(PasteboardItemTest, SettingATypeTwiceListsItTwiceWithTheSecondBytes)
{
    PasteboardItem item;
    item.setData(QByteArray("first"), "public.text");
    item.setData(QByteArray("other"), "public.html");
    item.setString("second", "public.text");
    EXPECT_EQ(item.types(), (QStringList { "public.text", "public.html", "public.text" }));
    EXPECT_EQ(item.data("public.text"), QByteArray("second"));
    EXPECT_EQ(item.dataObject("public.text"), QByteArray("second"));

    item.removeType("public.text");
    EXPECT_EQ(item.types(), QStringList { "public.html" });
    EXPECT_EQ(item.data("public.text"), std::nullopt);
    EXPECT_EQ(item.dataByType().size(), 1);
}

TEST(PasteboardItemTest, AbsentBytesLeaveTheTypeListedWithoutBytes)
{
    PasteboardItem item;
    item.setData(QByteArray("x"), "public.png");
    item.setData(std::nullopt, "public.png");
    EXPECT_EQ(item.types(), (QStringList { "public.png", "public.png" }));
    EXPECT_FALSE(item.dataByType().contains("public.png"));
    EXPECT_EQ(item.string("public.png"), std::nullopt);
}

struct ValueCase {
    const char* name;
    QVariant value;
    std::optional<QByteArray> stored; // nullopt: listed without bytes
};

void PrintTo(const ValueCase& row, std::ostream* os) { *os << row.name; }

const ValueCase kValueCases[] = {
    { "bytes", QByteArray("\x00\xff", 2), QByteArray("\x00\xff", 2) },
    { "text", QString::fromUtf8("Grüße"), QString::fromUtf8("Grüße").toUtf8() },
    { "attributed_text_drops_attributes", QVariant::fromValue(boldText("bold")), QByteArray("bold") },
    { "url_as_encoded_string", QUrl("https://example.com/a b"), QByteArray("https://example.com/a%20b") },
    { "image_without_png", QImage(), std::nullopt },
};

class PasteboardItemSetValueTest : public testing::TestWithParam<ValueCase> {};

TEST_P(PasteboardItemSetValueTest, StoresTheBytesOfTheValue)
{
    PasteboardItem item;
    item.setValue(GetParam().value, "some.type");
    EXPECT_EQ(item.types(), QStringList { "some.type" });
    EXPECT_EQ(item.data("some.type"), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, PasteboardItemSetValueTest, testing::ValuesIn(kValueCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(PasteboardItemTest, SetValueStoresAnImageAsPng)
{
    PasteboardItem item;
    item.setValue(filledImage(2, 3, Qt::green), "public.png");
    auto bytes = item.data("public.png");
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(bytes->startsWith("\x89PNG"));
    ASSERT_TRUE(item.image());
    EXPECT_EQ(item.image()->size(), QSize(2, 3));
}

TEST(PasteboardItemTest, SetValueOfAnotherKindLeavesTheItemUnchanged)
{
    auto item = PasteboardItem::textItem("x");
    const auto before = item;
    for (const QVariant& value : { QVariant(42), QVariant(2.5), QVariant(QColor(Qt::red)), QVariant() })
        item.setValue(value, "public.text");
    EXPECT_EQ(item, before);
}

} // namespace
