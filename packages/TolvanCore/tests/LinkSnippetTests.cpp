/*
 * Checks how a link item is built from pasteboard content and what it derives from the address:
 * the short form to display, the trimmed title, the checksum, the items to share and the encoded
 * pictures. Items are made through LinkSnippet::make in the context of the model fixture, which
 * answers null when the content holds no address. Tests therefore assert on the pointer before
 * they use it.
 */
#include <TolvanCore/LinkSnippet.h>

#include <TolvanCore/InitialContent.h>
#include <TolvanCore/TextSnippet.h>

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace TolvanCore {
namespace {

class LinkSnippetTest : public ModelTesting::ModelTest {};

struct DisplayCase {
    const char* name;
    QString url;
    const char* display;
};

class LinkDisplayTest : public ModelTesting::ModelTest, public testing::WithParamInterface<DisplayCase> {};

TEST_P(LinkDisplayTest, ShowsTheShortAddress)
{
    // The address travels through a pasteboard item and the model, so the row checks what the item
    // shows, not a string helper on its own.
    LinkSnippet* item = LinkSnippet::make({ PasteboardItem::linkItem(QUrl(GetParam().url)) }, context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->displayURL(), QString::fromUtf8(GetParam().display));
}

const DisplayCase kDisplays[] = {
    { "secure_www_folder", "https://www.example.com/docs/", "example.com/docs" },
    { "query_kept", "http://example.com/a/b?x=1&y=2", "example.com/a/b?x=1&y=2" },
    { "ftp_scheme_shown", "ftp://files.example.com/pub", "ftp://files.example.com/pub" },
    { "port_and_fragment_dropped", "https://example.com:8443/p#section", "example.com/p" },
    { "mail_link", "mailto:someone@example.com", "mailto://someone@example.com" },
    { "www_twice", "https://www.www.example.com/", "example.com" },
    // The URL parser lowers every scheme, so a capitalised one reads as http(s).
    { "capital_scheme_lowered", "HTTPS://example.com/x", "example.com/x" },
};

INSTANTIATE_TEST_SUITE_P(Cases, LinkDisplayTest, testing::ValuesIn(kDisplays),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LinkSnippetTest, AFirstRunLinkHidesItsQuery)
{
    const QStringList links = InitialContent::linkURLs(InitialContent::all());
    // Picks the first link with a query from the built-in content, so the test follows that
    // content when it changes. The assertion after it protects the dereference of the iterator.
    const auto withQuery = std::find_if(links.begin(), links.end(), [](const QString& link) { return link.contains(u'?'); });
    ASSERT_NE(withQuery, links.end());
    LinkSnippet* item = LinkSnippet::make({ PasteboardItem::linkItem(QUrl(*withQuery)) }, context());
    ASSERT_NE(item, nullptr);
    // The opposite of the query_kept row above: links from the first-run content lose their query
    // on display, others keep it.
    EXPECT_FALSE(item->displayURL().contains(u'?'));
}

TEST_F(LinkSnippetTest, TheCopiedTitleIsTrimmed)
{
    LinkSnippet* item = LinkSnippet::make({ PasteboardItem::linkItem(QUrl("https://example.com"), QString("  Example\n")) },
        context());
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->urlName(), "Example");
    EXPECT_EQ(item->url(), QUrl("https://example.com"));

    LinkSnippet* untitled = LinkSnippet::make({ PasteboardItem::linkItem(QUrl("https://example.org")) }, context());
    ASSERT_NE(untitled, nullptr);
    // A link copied without a title has no name at all, which differs from an empty one.
    EXPECT_FALSE(untitled->urlName());
}

TEST_F(LinkSnippetTest, ChecksumIsTheTextChecksumOfTheAddress)
{
    const std::vector<PasteboardItem> items { PasteboardItem::linkItem(QUrl("https://example.com/a")) };
    // A link and a plain text with the same address share one checksum, so changing one
    // calculation means changing the other. Without items there is no checksum.
    EXPECT_EQ(LinkSnippet::checksum(items), TextSnippet::checksum({ PasteboardItem::textItem("https://example.com/a") }));
    EXPECT_FALSE(LinkSnippet::checksum({}));
}

TEST_F(LinkSnippetTest, NoAddressMakesNothing)
{
    EXPECT_EQ(LinkSnippet::make({ PasteboardItem::textItem("just words") }, context()), nullptr);
    // A refused link must not leave a half-built object in the context, where a later save would
    // store it.
    EXPECT_FALSE(context().hasChanges());
}

TEST_F(LinkSnippetTest, SharingItemsAreTheAddressesAndImagesRoundTrip)
{
    LinkSnippet* item = LinkSnippet::make({ PasteboardItem::linkItem(QUrl("https://a.example")),
                                              PasteboardItem::linkItem(QUrl("https://b.example")) },
        context());
    ASSERT_NE(item, nullptr);
    // Two addresses make one item, and sharing gives back both.
    EXPECT_EQ(item->sharingItems().size(), 2u);
    item->setIcon(ModelTesting::solidImage(16, 16, Qt::red));
    item->setImage(ModelTesting::solidImage(40, 20, Qt::blue));
    // The icon is stored as PNG and the image as JPEG, as their first bytes show. JPEG does not
    // return exact pixels, so the image is compared by size only.
    EXPECT_TRUE(item->bytesValue("icon")->startsWith("\x89PNG"));
    EXPECT_TRUE(item->bytesValue("image")->startsWith("\xff\xd8"));
    EXPECT_EQ(item->image()->size(), QSize(40, 20));
    item->setIcon(std::nullopt);
    EXPECT_FALSE(item->icon());
}

} // namespace
} // namespace TolvanCore
