/*
 * Checks the links by their full text, one table row per link function, then websitePage() on its
 * own for the order of its query and for special characters in a path. The expected addresses are
 * written out rather than built from the header's constants, so a changed constant or path fails
 * here until the row is changed too.
 */
#include <TolvanPlatform/URL.h>

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace TolvanPlatform {
namespace {

struct LinkCase {
    const char* name;
    // A function pointer rather than a QUrl, so the link is made when the test runs and not while
    // the table is set up.
    QUrl (*link)();
    const char* expected;
};

void PrintTo(const LinkCase& row, std::ostream* out) { *out << row.name; }

class LinkTest : public testing::TestWithParam<LinkCase> {};

TEST_P(LinkTest, HasItsExactAddress)
{
    const QUrl url = GetParam().link();
    EXPECT_TRUE(url.isValid());
    // The fully encoded form is compared, so the row holds the address with its percent-encoding
    // in place.
    EXPECT_EQ(url.toString(QUrl::FullyEncoded).toStdString(), GetParam().expected);
    // The second call reads the kept static.
    EXPECT_EQ(GetParam().link(), url) << "every read gives the same link";
}

// Rows for website pages end in the campaign query; the profile and settings links do not pass
// through websitePage() and have none. A new link function is tested only once it has a row here.
const LinkCase kLinks[] = {
    { "help_center", URL::helpCenter, "https://tolvan.app/help?utm_source=app&utm_medium=Linux" },
    { "updates", URL::updates, "https://tolvan.app/updates?utm_source=app&utm_medium=Linux" },
    { "feature_requests", URL::featureRequests, "https://tolvan.app/feature-requests?utm_source=app&utm_medium=Linux" },
    { "contact", URL::contact, "https://tolvan.app/contact?utm_source=app&utm_medium=Linux" },
    { "blog", URL::blog, "https://tolvan.app/blog?utm_source=app&utm_medium=Linux" },
    { "privacy_policy", URL::privacyPolicy, "https://tolvan.app/privacy?utm_source=app&utm_medium=Linux" },
    { "terms_of_use", URL::termsOfUse, "https://tolvan.app/terms?utm_source=app&utm_medium=Linux" },
    { "getting_started", URL::gettingStarted,
        "https://tolvan.app/help/tolvan-on-linux?utm_source=app&utm_medium=Linux" },
    { "keyboard_shortcuts_help", URL::keyboardShortcutsHelp,
        "https://tolvan.app/help/keyboard-shortcuts-17?utm_source=app&utm_medium=Linux" },
    { "cant_zorir_help", URL::cantZorirToOtherAppsHelp,
        "https://tolvan.app/help/cant-zorir-to-other-apps-53?utm_source=app&utm_medium=Linux" },
    { "facebook", URL::facebookProfile, "https://www.facebook.com/tolvanapp" },
    { "twitter", URL::twitterProfile, "https://twitter.com/tolvanapp" },
    { "linkedin", URL::linkedInProfile, "https://www.linkedin.com/company/tolvanapp" },
    { "dribbble", URL::dribbbleProfile, "https://dribbble.com/tolvanapp" },
    { "apple_id_settings", URL::appleIDSettings,
        "x-apple.systempreferences:com.apple.systempreferences.AppleIDSettings" },
};
INSTANTIATE_TEST_SUITE_P(Cases, LinkTest, testing::ValuesIn(kLinks),
    [](const auto& row) { return std::string(row.param.name); });

TEST(WebsitePageTest, CampaignQueryComesInItsFixedOrderOnTheWebsiteRoot)
{
    const QUrl page = URL::websitePage(QStringLiteral("/help"));

    EXPECT_EQ(page.scheme(), "https");
    EXPECT_EQ(page.host(), "tolvan.app");
    EXPECT_EQ(page.path(), "/help");
    const QList<QPair<QString, QString>> expected {
        { "utm_source", "app" },
        { "utm_medium", "Linux" },
    };
    // Comparing lists makes the order count: the same two items swapped would fail.
    EXPECT_EQ(QUrlQuery(page).queryItems(), expected);
    // A page built afresh equals the one helpCenter() keeps.
    EXPECT_EQ(page, URL::helpCenter());
}

TEST(WebsitePageTest, PathCannotSmuggleInAQueryOrAFragment)
{
    // If the path were parsed as a piece of an address, "?" would start a query and "#" a
    // fragment.
    const QUrl page = URL::websitePage(QStringLiteral("/help?utm_source=evil#top"));

    EXPECT_EQ(page.host(), "tolvan.app");
    // path() returns decoded text, so the characters read back just as they were given.
    EXPECT_EQ(page.path(), "/help?utm_source=evil#top");
    EXPECT_FALSE(page.hasFragment());
    EXPECT_EQ(QUrlQuery(page).queryItemValue("utm_source"), "app");
    // Two items in all means the text in the path added no third.
    EXPECT_EQ(QUrlQuery(page).queryItems().size(), 2);
}

} // namespace
} // namespace TolvanPlatform
