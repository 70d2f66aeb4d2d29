/*
 * Pins down the built-in first-run content: its texts, titles, addresses and image names, and the
 * lists that group it. A parameterized test compares each entry with a literal copy, and the list
 * tests check the order and the addresses and titles derived from a list. An entry is either a
 * link or a text, and each derived list takes one kind and skips the other. A change of wording or
 * order has to be made here too.
 */
#include <TolvanCore/InitialContent.h>

#include <TolvanPlatform/URL.h>

#include <gtest/gtest.h>

#include <functional>

namespace TolvanCore {

// GoogleTest finds this overload through the namespace of its argument, so it must stand beside
// InitialContent and not in the unnamed namespace below. link() and text() are tested as pointers,
// and the one that is null is skipped.
void PrintTo(const InitialContent& content, std::ostream* out)
{
    if (const InitialContent::Link* link = content.link())
        *out << "link " << link->url.toString().toStdString() << " \"" << link->urlName.toStdString() << "\" title \""
             << link->title.toStdString() << "\" image " << link->image.value_or("none").toStdString();
    else if (const InitialContent::Text* text = content.text())
        *out << "text \"" << text->text.toStdString() << "\" title \"" << text->title.toStdString() << "\"";
}

namespace {

using Link = InitialContent::Link;
using Text = InitialContent::Text;

// Both sides are functions, so the contents and their localized titles are read when a test runs,
// not while this static table is being set up. A lambda may return a Link or a Text, since either
// converts to InitialContent.
struct ContentCase {
    const char* name;
    std::function<const InitialContent&()> content;
    std::function<InitialContent()> expected;
};

void PrintTo(const ContentCase& row, std::ostream* out) { *out << row.name; }

// The test process runs in the development language, English, so the
// localized titles read as the string table's English texts.
const ContentCase kContentCases[] = {
    { "twitter", &InitialContent::twitter,
        [] {
            return Link { TolvanPlatform::URL::twitterProfile(), "Follow Tolvan on Twitter", "Stay tuned",
                QStringLiteral("onboarding.twitter") };
        } },
    { "blog", &InitialContent::blog,
        [] { return Link { TolvanPlatform::URL::blog(), "Read Tolvan's blog", "Discover", std::nullopt }; } },
    { "getting_started", &InitialContent::gettingStarted,
        [] {
            return Link { TolvanPlatform::URL::gettingStarted(), "Start working with Tolvan on Linux", "Get started",
                QStringLiteral("onboarding.get-started") };
        } },
    { "useful_links", &InitialContent::usefulLinks,
        [] { return Text { "We've collected some useful links for you here, check them out!", "Hi there!" }; } },
    { "welcome", &InitialContent::welcome,
        [] {
            return Text { "Hey, I'm your first snippet!\n\nNow Tolvan will keep everything you copy to allow you "
                          "use your clipboard history whenever you need it across all your devices!",
                "Welcome" };
        } },
};

class InitialContentTest : public testing::TestWithParam<ContentCase> {};

TEST_P(InitialContentTest, HoldsItsTextsTitleAndLink)
{
    EXPECT_EQ(GetParam().content(), GetParam().expected());
}

INSTANTIATE_TEST_SUITE_P(Contents, InitialContentTest, testing::ValuesIn(kContentCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST(InitialContentListTest, ListsInOrder)
{
    const std::vector<InitialContent> pinboard { InitialContent::twitter(), InitialContent::blog(),
        InitialContent::gettingStarted(), InitialContent::usefulLinks() };
    EXPECT_EQ(InitialContent::pinboardContent(), pinboard);
    EXPECT_EQ(InitialContent::historyContent(), std::vector<InitialContent> { InitialContent::welcome() });

    // The full list is the pinboard's four entries followed by the history's one, so the welcome
    // text comes last of 5.
    std::vector<InitialContent> all = pinboard;
    all.push_back(InitialContent::welcome());
    EXPECT_EQ(InitialContent::all(), all);
}

TEST(InitialContentListTest, AddressesAndTitlesOfEverything)
{
    // Of the five entries three are links and two are texts. Each result keeps the order of the
    // list it was taken from.
    EXPECT_EQ(InitialContent::linkURLs(InitialContent::all()),
        QStringList({ TolvanPlatform::URL::twitterProfile().toString(QUrl::FullyEncoded),
            TolvanPlatform::URL::blog().toString(QUrl::FullyEncoded),
            TolvanPlatform::URL::gettingStarted().toString(QUrl::FullyEncoded) }));
    EXPECT_EQ(InitialContent::textTitles(InitialContent::all()), QStringList({ "Hi there!", "Welcome" }));
}

TEST(InitialContentListTest, ListsWithoutACaseGiveNothingOfIt)
{
    // The history list holds just a text and the next list just links, so each query meets only
    // entries of the other kind and has to skip them.
    EXPECT_TRUE(InitialContent::linkURLs(InitialContent::historyContent()).isEmpty());
    EXPECT_TRUE(InitialContent::textTitles({ InitialContent::twitter(), InitialContent::blog() }).isEmpty());
    EXPECT_TRUE(InitialContent::linkURLs({}).isEmpty());
    EXPECT_TRUE(InitialContent::textTitles({}).isEmpty());
}

// Another user's copy of these pages is recognised by the address text, so
// the text must read back as the same address.
TEST(InitialContentListTest, EveryAddressIsSecureAndWellFormed)
{
    const QStringList addresses = InitialContent::linkURLs(InitialContent::all());
    // Without a fixed count the loop below would pass on an empty list.
    ASSERT_EQ(addresses.size(), 3);
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        // Strict parsing rejects what Qt's default tolerant mode would quietly correct, so a
        // malformed address cannot pass by being repaired.
        const QUrl url(address, QUrl::StrictMode);
        EXPECT_TRUE(url.isValid()) << url.errorString().toStdString();
        EXPECT_EQ(url.scheme(), "https");
        EXPECT_FALSE(url.host().isEmpty());
        EXPECT_TRUE(url.userInfo().isEmpty());
        EXPECT_EQ(url.toString(QUrl::FullyEncoded), address);
    }
}

} // namespace
} // namespace TolvanCore
