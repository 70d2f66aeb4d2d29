/*
 * Checks which addresses a router lets out to the desktop and what it logs about the rest. Each
 * address goes through Router::open with a recording opener mocked in, so a test can read what
 * would have reached the desktop. A capturing log sink shows whether a refusal was logged and that
 * the address stayed out of it. A last test resolves the real registration.
 */
#include <TolvanRouting/DIRegistrations.h>
#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/Router.h>

#include <TolvanPlatform/URL.h>

#include <TolvanDI/DI.h>

#include <CapturingLogSink.h>
#include <RecordingURLOpener.h>

#include <QUrl>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

namespace TolvanRouting {
namespace {

constexpr const char* kRefusal = "Refused to open an address that is neither a web page nor a known settings pane";

// Opens through a router, as the screens do, with the desktop replaced by a
// recorder so no browser starts.
void openThroughRouter(const QUrl& url, const std::shared_ptr<RecordingURLOpener>& opener)
{
    // The router is created and used inside the mock scope, so the opener it is injected with is
    // the recorder.
    TolvanDI::DI::withMocks([&] {
        TolvanDI::DI::mock(urlOpener, [opener]() -> std::shared_ptr<URLOpener> { return opener; });
        Router router(std::make_shared<EmptyTransition>());
        router.open(url);
    });
}

struct AddressCase {
    const char* name;
    QUrl url;
    bool isAllowed;
};

// Found by googletest through the argument's type; failures then show the row's name.
void PrintTo(const AddressCase& row, std::ostream* out) { *out << row.name; }

class URLRouteTest : public testing::TestWithParam<AddressCase> {};

TEST_P(URLRouteTest, HandsOnlyAllowedAddressesToTheDesktop)
{
    Platform::CapturingLogSink log;
    auto opener = std::make_shared<RecordingURLOpener>();

    openThroughRouter(GetParam().url, opener);

    if (GetParam().isAllowed) {
        ASSERT_EQ(opener->openedURLs().size(), 1u);
        EXPECT_EQ(opener->openedURLs()[0], GetParam().url);
        EXPECT_FALSE(log.contains(kRefusal));
    } else {
        EXPECT_TRUE(opener->openedURLs().empty());
        EXPECT_TRUE(log.contains(kRefusal));
        // Each refused row except the empty one contains this word, so a message that quoted the
        // address would fail here.
        for (const auto& entry : log.entries())
            EXPECT_EQ(entry.message.find("evil"), std::string::npos) << "the address is never logged";
    }
}

const AddressCase kAddresses[] = {
    { "website_page", TolvanPlatform::URL::helpCenter(), true },
    { "social_profile", TolvanPlatform::URL::twitterProfile(), true },
    { "plain_http", QUrl("http://example.org/page"), true },
    { "upper_case_scheme", QUrl("HTTPS://example.org/"), true },
    { "settings_pane", TolvanPlatform::URL::appleIDSettings(), true },
    { "other_settings_pane", QUrl("x-apple.systempreferences:com.apple.preference.security?evil"), false },
    { "file", QUrl("file:///home/evil/.ssh/id_ed25519"), false },
    { "script", QUrl("javascript:evil()"), false },
    { "custom_scheme_handler", QUrl("steam://run/evil"), false },
    { "ftp", QUrl("ftp://evil.example.org/"), false },
    { "web_scheme_without_host", QUrl("https:evil"), false },
    { "relative", QUrl("/help/evil"), false },
    { "empty", QUrl(), false },
};
INSTANTIATE_TEST_SUITE_P(Cases, URLRouteTest, testing::ValuesIn(kAddresses),
    [](const auto& row) { return std::string(row.param.name); });

TEST(URLRouteResultTest, WhetherTheDesktopCouldOpenItIsNotReported)
{
    Platform::CapturingLogSink log;
    auto opener = std::make_shared<RecordingURLOpener>();
    // Makes the recorder report failure, a result that URLRoute::open discards; hence one recorded
    // address and an empty log.
    opener->setAnswer(false);

    openThroughRouter(TolvanPlatform::URL::blog(), opener);

    EXPECT_EQ(opener->openedURLs().size(), 1u);
    EXPECT_TRUE(log.entries().empty());
}

TEST(URLRouteRegistrationTest, TheDesktopOpenerIsOneInstance)
{
    // No mock is set in this scope, so resolving reaches the registered DesktopURLOpener.
    TolvanDI::DI::withMocks([] {
        const auto opener = TolvanDI::DI::resolve(urlOpener);
        EXPECT_NE(dynamic_cast<DesktopURLOpener*>(opener.get()), nullptr);
        EXPECT_EQ(TolvanDI::DI::resolve(urlOpener), opener);
    });
}

} // namespace
} // namespace TolvanRouting
