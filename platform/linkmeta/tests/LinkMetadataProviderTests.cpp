/*
 * Runs LinkMetadataProviderImpl against HTTP servers on loopback and checks the title, icon and
 * image it returns, as well as the errors, limits and cancellation rules around them. A test first
 * registers routes on the server, then starts a fetch and turns the main loop until the completion
 * arrives. Solid-colour pictures made in memory show which served file ended up as icon or image.
 * The server's record of requests and of connections closed by the client proves what was never
 * asked for and what was let go. Table-driven fixtures build on the common one to vary favicons,
 * redirects, size limits, statuses and addresses.
 */
#include "LocalHttpServer.h"

#include <CapturingLogSink.h>
#include <MainLoop.h>
#include <Platform/ImageCodec.h>
#include <Platform/LinkAddressPolicy.h>
#include <Platform/LinkMetadataError.h>
#include <Platform/LinkMetadataProviderImpl.h>

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace Platform;
using namespace std::chrono_literals;

namespace {

// Opaque colours in 0xAARRGGBB order, far enough apart that hasColor() cannot mistake one for
// another.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kBlue = 0xff0000ff;
constexpr QRgb kGreen = 0xff00ff00;
constexpr std::int64_t kMiB = 1024 * 1024;

// A picture of one solid colour, so that a single sampled pixel is enough to identify it.
QByteArray png(QRgb color, int side = 16)
{
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(QColor::fromRgba(color));
    return encodePng(image).value();
}

// Uses a format without alpha, which JPEG cannot store. Quality 95 keeps the colour within the
// tolerance of hasColor().
QByteArray jpeg(QRgb color, int side = 16)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor::fromRgba(color));
    return encodeJpeg(image, 95).value();
}

// An .ico file with one picture: the given bytes, declared `side` pixels.
QByteArray ico(const QByteArray& picture, quint8 side)
{
    QByteArray bytes;
    // ICO fields are little-endian, so the low byte goes first: 22 is written as 16 00 in hex.
    const auto put16 = [&](quint16 value) { bytes.append(char(value & 0xff)).append(char(value >> 8)); };
    const auto put32 = [&](quint32 value) {
        put16(quint16(value & 0xffff));
        put16(quint16(value >> 16));
    };
    // The 6-byte file header: a reserved zero, type 1 for icons, and a count of one picture.
    put16(0);
    put16(1);
    put16(1);
    // Start of the 16-byte directory entry: width, height, palette size and a reserved byte. Width
    // and height have one byte each, which is why `side` is a quint8.
    bytes.append(char(side)).append(char(side)).append(char(0)).append(char(0));
    // One colour plane at 32 bits per pixel, then the picture's length in bytes.
    put16(1);
    put16(32);
    put32(quint32(picture.size()));
    // The picture begins right after the header and its one entry, at offset 6 + 16 = 22.
    put32(6 + 16);
    return bytes + picture;
}

// Samples the centre pixel and ignores alpha. A missing or null image has no colour, so callers
// may pass an absent icon directly. A channel may be off by at most 7: for a wanted 255, 248
// passes and 247 does not.
bool hasColor(const std::optional<QImage>& image, QRgb color)
{
    if (!image || image->isNull())
        return false;
    const QColor found = image->pixelColor(image->width() / 2, image->height() / 2);
    const QColor wanted = QColor::fromRgba(color);
    // JPEG is lossy: near enough is the colour.
    return std::abs(found.red() - wanted.red()) < 8 && std::abs(found.green() - wanted.green()) < 8
        && std::abs(found.blue() - wanted.blue()) < 8;
}

class LinkFetchTest : public testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // server.
    void SetUp() override { ASSERT_TRUE(m_server.isListening()); }

    // Runs one fetch to its end. Generous limits on waiting: a fetch that is
    // meant to stop early but does not shows up as a missing completion.
    Result<LinkMetadata> fetch(LinkMetadataProvider& provider, const QUrl& url)
    {
        // The completion writes here by reference. `fetching` is declared later and so destroyed
        // first, which cancels a fetch still running when the wait gives up, before this variable
        // goes away.
        std::optional<Result<LinkMetadata>> result;
        bool calledDuringFetchCall = true;
        const AnyCancellable fetching
            = provider.fetchMetadata(url, [&](Result<LinkMetadata> answer) { result.emplace(std::move(answer)); });
        // Read before the main loop has turned, so a value here can only have come from a
        // completion called inside fetchMetadata. Refusals of bad addresses go through this check
        // too.
        calledDuringFetchCall = result.has_value();
        EXPECT_FALSE(calledDuringFetchCall) << "the completion ran before fetchMetadata returned";
        if (!runMainLoopUntil([&] { return result.has_value(); }, 20s))
            return Error { LinkMetadataErrorCode::TimedOut, "no completion" };
        return std::move(*result);
    }

    Result<LinkMetadata> fetch(const QUrl& url) { return fetch(m_provider, url); }

    // Returns an AssertionResult rather than a bool so that a failure shows what came instead:
    // another error's description, or an unexpected success.
    static testing::AssertionResult failsWith(const Result<LinkMetadata>& result, LinkMetadataErrorCode code)
    {
        if (result.isError() && hasCode(result.error(), code))
            return testing::AssertionSuccess();
        if (result.isError())
            return testing::AssertionFailure() << "failed with " << result.error().description() << ", expected " << static_cast<int>(code);
        return testing::AssertionFailure() << "succeeded, expected error " << static_cast<int>(code);
    }

    LocalHttpServer m_server;
    // The test server is on loopback, so the policy has to admit it. Being declared after
    // m_server, the provider is destroyed first, while the server still exists.
    LinkMetadataProviderImpl m_provider { {}, LinkAddressPolicy::publicAndLoopback() };
};

// og:title wins over the title element and its &amp; is decoded. The icon's relative address
// resolves against /dir/page to /dir/img/icon.png, while the image's starts at the root.
TEST_F(LinkFetchTest, TitleIconAndImageFromTheHead)
{
    m_server.route("/dir/page",
        LocalHttpServer::html("<html><head><title>Plain title</title>"
                              "<meta property=\"og:title\" content=\"Open &amp; Graph\">"
                              "<meta property=\"og:image\" content=\"/media/og.jpg\">"
                              "<link rel=\"icon\" href=\"img/icon.png\"></head><body>text</body></html>"));
    m_server.route("/dir/img/icon.png", LocalHttpServer::bytes(png(kRed), "image/png"));
    m_server.route("/media/og.jpg", LocalHttpServer::bytes(jpeg(kBlue, 64), "image/jpeg"));

    const Result<LinkMetadata> result = fetch(m_server.url("/dir/page"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(result->url, m_server.url("/dir/page"));
    EXPECT_EQ(result->title, QStringLiteral("Open & Graph"));
    EXPECT_TRUE(hasColor(result->icon, kRed));
    EXPECT_TRUE(hasColor(result->image, kBlue));
    // The image keeps the 64 pixel size it was served with.
    EXPECT_EQ(result->image->size(), QSize(64, 64));
    // The page names an icon, so the default one is not asked for.
    EXPECT_FALSE(m_server.wasRequested("/favicon.ico"));
}

// From /sub/page, touch.png leads to /sub/touch.png and ../og.png to /og.png. Resolved against
// /start, the icon would be looked for at /touch.png, which has no route. The unquoted attributes
// and the apple-touch-icon relation must be understood as well.
TEST_F(LinkFetchTest, RelativeAddressesResolveAgainstThePageReachedByRedirect)
{
    m_server.route("/start", LocalHttpServer::redirect(302, "/sub/page"));
    m_server.route("/sub/page",
        LocalHttpServer::html("<head><title>Moved</title><link rel=apple-touch-icon href=touch.png>"
                              "<meta property=og:image content=\"../og.png\"></head>"));
    m_server.route("/sub/touch.png", LocalHttpServer::bytes(png(kGreen), "image/png"));
    m_server.route("/og.png", LocalHttpServer::bytes(png(kBlue), "image/png"));

    const Result<LinkMetadata> result = fetch(m_server.url("/start"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(result->url, m_server.url("/sub/page"));
    EXPECT_EQ(result->title, QStringLiteral("Moved"));
    EXPECT_TRUE(hasColor(result->icon, kGreen));
    EXPECT_TRUE(hasColor(result->image, kBlue));
}

// One answer to /favicon.ico, and whether an icon should come out of it.
struct FaviconCase {
    const char* name;
    QByteArray favicon;
    QByteArray contentType;
    bool hasIcon;
};

class FaviconTest : public LinkFetchTest, public testing::WithParamInterface<FaviconCase> {};

// The favicon is looked up at the root of the host, without the page's query. An unusable one
// leaves the icon empty but does not fail the fetch.
TEST_P(FaviconTest, PageWithoutIconLinkFallsBackToFavicon)
{
    m_server.route("/page?q=1", LocalHttpServer::html("<head><title>No icon link</title></head>"));
    m_server.route("/favicon.ico", LocalHttpServer::bytes(GetParam().favicon, GetParam().contentType));

    const Result<LinkMetadata> result = fetch(m_server.url("/page?q=1"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_TRUE(m_server.wasRequested("/favicon.ico"));
    EXPECT_EQ(hasColor(result->icon, kRed), GetParam().hasIcon);
    // hasColor() is also false for a picture of another colour, so the absence of an icon is
    // checked separately.
    if (!GetParam().hasIcon) {
        EXPECT_EQ(result->icon, std::nullopt);
    }
    EXPECT_EQ(result->image, std::nullopt);
}

const FaviconCase kFaviconCases[] = {
    { "png_named_ico", png(kRed), "image/x-icon", true },
    { "ico_holding_png", ico(png(kRed, 32), 32), "image/vnd.microsoft.icon", true },
    { "ico_holding_only_a_bitmap", ico(QByteArray(40, '\x28'), 16), "image/x-icon", false },
    { "ico_pointing_past_its_end", ico(png(kRed), 16).left(40), "image/x-icon", false },
    { "not_a_picture", "<html>oops</html>", "text/html", false },
};

INSTANTIATE_TEST_SUITE_P(Cases, FaviconTest, testing::ValuesIn(kFaviconCases),
    [](const auto& row) { return std::string(row.param.name); });

// An icon the page names but that does not decode is simply dropped: the fetch succeeds and
// /favicon.ico is not tried in its place. A page without a title is no error either.
TEST_F(LinkFetchTest, IconThatIsNoPictureGivesNoIcon)
{
    m_server.route("/page", LocalHttpServer::html("<head><link rel=icon href=/icon.txt></head>"));
    m_server.route("/icon.txt", LocalHttpServer::bytes("hello, I am text", "text/plain"));

    const Result<LinkMetadata> result = fetch(m_server.url("/page"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_TRUE(m_server.wasRequested("/icon.txt"));
    EXPECT_EQ(result->icon, std::nullopt);
    EXPECT_EQ(result->title, std::nullopt);
    EXPECT_FALSE(m_server.wasRequested("/favicon.ico"));
}

// The body holds a title element, but the image/png type keeps it from being read as HTML. The
// host's favicon is still fetched.
TEST_F(LinkFetchTest, PageThatIsNotHtmlGivesNoTitleOrImage)
{
    m_server.route("/picture.png", LocalHttpServer::bytes("<title>Not really</title>", "image/png"));
    m_server.route("/favicon.ico", LocalHttpServer::bytes(png(kRed), "image/png"));

    const Result<LinkMetadata> result = fetch(m_server.url("/picture.png"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(result->title, std::nullopt);
    EXPECT_EQ(result->image, std::nullopt);
    EXPECT_TRUE(hasColor(result->icon, kRed));
}

struct RedirectCase {
    const char* name;
    // Number of redirects in the chain; the fetch starts at /hop/<hops>.
    int hops;
    // A null array makes the last hop answer 302 with no Location header at all.
    QByteArray finalLocation; // where the last hop leads
    std::optional<LinkMetadataErrorCode> expectedError;
};

class RedirectTest : public LinkFetchTest, public testing::WithParamInterface<RedirectCase> {};

TEST_P(RedirectTest, FollowsWithinTheRules)
{
    static const int kStatuses[] = { 301, 302, 303, 307, 308 };
    m_server.route("/page", LocalHttpServer::html("<title>Arrived</title>"));
    // The chain counts down: /hop/3 leads to /hop/2, that to /hop/1, and /hop/1 to finalLocation.
    // The statuses rotate by hop % 5, so hops 1 to 5 answer 302, 303, 307, 308 and 301, and a
    // chain of five meets each status once.
    for (int hop = 1; hop <= GetParam().hops; ++hop) {
        const QByteArray location = hop == 1 ? GetParam().finalLocation : "/hop/" + QByteArray::number(hop - 1);
        m_server.route("/hop/" + QByteArray::number(hop),
            location.isNull() ? LocalHttpServer::Response { 302, {}, {} }
                              : LocalHttpServer::redirect(kStatuses[hop % 5], location));
    }

    const Result<LinkMetadata> result = fetch(m_server.url("/hop/" + QByteArray::number(GetParam().hops)));
    if (GetParam().expectedError) {
        EXPECT_TRUE(failsWith(result, *GetParam().expectedError));
        return;
    }
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(result->title, QStringLiteral("Arrived"));
    EXPECT_EQ(result->url, m_server.url("/page"));
}

// Five redirects are followed and the sixth is refused. A relative ../page seen from /hop/1
// resolves to /page. The file: case has two hops, so its refusal comes after one redirect has
// already been followed.
const RedirectCase kRedirectCases[] = {
    { "one_redirect", 1, "/page", std::nullopt },
    { "five_redirects", 5, "/page", std::nullopt },
    { "relative_location", 2, "../page", std::nullopt },
    { "six_redirects_refused", 6, "/page", LinkMetadataErrorCode::TooManyRedirects },
    { "to_ftp_refused", 1, "ftp://127.0.0.1/page", LinkMetadataErrorCode::RedirectRefused },
    { "to_file_refused", 2, "file:///etc/passwd", LinkMetadataErrorCode::RedirectRefused },
    { "to_javascript_refused", 1, "javascript:alert(1)", LinkMetadataErrorCode::RedirectRefused },
    { "without_location_refused", 1, QByteArray(), LinkMetadataErrorCode::RedirectRefused },
};

INSTANTIATE_TEST_SUITE_P(Cases, RedirectTest, testing::ValuesIn(kRedirectCases),
    [](const auto& row) { return std::string(row.param.name); });

// The limits are proved by a server that holds the connection open after
// sending more than the limit: only a client that stops reading at the limit
// ever completes (the timeout is far beyond the test's wait).
class LimitTest : public LinkFetchTest {
protected:
    // Changes only the timeout, so the size limits under test keep their defaults. It is static
    // because the initialiser of m_patientProvider calls it while the fixture is being built.
    static LinkFetchLimits patientLimits()
    {
        LinkFetchLimits limits;
        limits.timeout = 10min;
        return limits;
    }

    LinkMetadataProviderImpl m_patientProvider { patientLimits(), LinkAddressPolicy::publicAndLoopback() };
};

// The filler runs half a mebibyte past the limit inside an open comment, and an og:title follows
// it. Had the client read that far, "Late" would win over the title element, so "Early" proves the
// cut. It also shows that a page ending inside a comment still gives its title.
TEST_F(LimitTest, PageIsCutAtTwoMebibytes)
{
    const QByteArray start = "<html><head><title>Early</title><!--";
    const QByteArray filler(LinkFetchLimits::kDefaultMaxPageBytes + kMiB / 2, 'x');
    const QByteArray late = "--><meta property=og:title content=Late></head>";
    LocalHttpServer::Response page = LocalHttpServer::html(start + filler + late);
    page.contentLength = 4 * kMiB; // more is promised than is ever sent
    page.ending = LocalHttpServer::Response::Ending::HoldOpen;
    m_server.route("/page", page);

    const Result<LinkMetadata> result = fetch(m_patientProvider, m_server.url("/page"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(result->title, QStringLiteral("Early"));
    // The server holds the connection open, so a close can only come from the client.
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server.closedByClientCount() >= 1; }));
}

struct ImageLimitCase {
    const char* name;
    QByteArray body;
    // Handed to the response as its contentLength, independently of the real size of the body.
    qint64 contentLength;
    bool hasImage;
};

class ImageLimitTest : public LimitTest, public testing::WithParamInterface<ImageLimitCase> {};

// The connection stays open after the body in each case, so completion cannot depend on the server
// closing it. A refused image costs only the image: the page's title must still arrive.
TEST_P(ImageLimitTest, ImageOverFiveMebibytesIsRefused)
{
    m_server.route("/page",
        LocalHttpServer::html("<head><title>Big picture</title><meta property=og:image content=/big.png></head>"));
    LocalHttpServer::Response image = LocalHttpServer::bytes(GetParam().body, "image/png");
    image.contentLength = GetParam().contentLength;
    image.ending = LocalHttpServer::Response::Ending::HoldOpen;
    m_server.route("/big.png", image);

    const Result<LinkMetadata> result = fetch(m_patientProvider, m_server.url("/page"));
    ASSERT_TRUE(result.hasValue()) << result.error().message;
    EXPECT_EQ(result->title, QStringLiteral("Big picture"));
    EXPECT_EQ(hasColor(result->image, kBlue), GetParam().hasImage);
    if (!GetParam().hasImage) {
        EXPECT_EQ(result->image, std::nullopt);
    }
}

// The declared case sends a small valid PNG but announces 6 MiB, so the announcement alone must be
// enough to refuse it. The undeclared case starts with the same PNG and adds as many zero bytes as
// the limit allows, passing it by exactly the PNG's size.
const ImageLimitCase kImageLimitCases[] = {
    { "within_limit", png(kBlue), -1, true },
    { "declared_over_limit", png(kBlue), 6 * kMiB, false },
    { "streamed_past_limit_undeclared", png(kBlue) + QByteArray(LinkFetchLimits::kDefaultMaxImageBytes, '\0'), -2,
        false },
};

INSTANTIATE_TEST_SUITE_P(Cases, ImageLimitTest, testing::ValuesIn(kImageLimitCases),
    [](const auto& row) { return std::string(row.param.name); });

// Nothing is sent back, not even headers. Besides reporting the timeout, the client must close the
// connection.
TEST_F(LinkFetchTest, ServerThatNeverAnswersTimesOut)
{
    LinkFetchLimits limits;
    limits.timeout = 200ms;
    LinkMetadataProviderImpl provider(limits, LinkAddressPolicy::publicAndLoopback());
    m_server.route("/page", { 200, {}, {}, -1, LocalHttpServer::Response::Ending::NeverAnswer });

    EXPECT_TRUE(failsWith(fetch(provider, m_server.url("/page")), LinkMetadataErrorCode::TimedOut));
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server.closedByClientCount() >= 1; }));
}

// Headers and 17 bytes of the 1000 promised arrive, then nothing more. The timeout has to cover
// the body as well, and the partial page is not returned as a result.
TEST_F(LinkFetchTest, PageThatTricklesPastTheTimeoutTimesOut)
{
    LinkFetchLimits limits;
    limits.timeout = 200ms;
    LinkMetadataProviderImpl provider(limits, LinkAddressPolicy::publicAndLoopback());
    LocalHttpServer::Response page = LocalHttpServer::html("<head><title>Slow");
    page.contentLength = 1000;
    page.ending = LocalHttpServer::Response::Ending::HoldOpen;
    m_server.route("/page", page);

    EXPECT_TRUE(failsWith(fetch(provider, m_server.url("/page")), LinkMetadataErrorCode::TimedOut));
}

// Both fetches use the same provider, so a kept cookie would show up on the icon and image
// requests or on the second page request.
TEST_F(LinkFetchTest, NoCookiesAreKeptOrSent)
{
    m_server.route("/page",
        LocalHttpServer::html("<head><link rel=icon href=/icon.png><meta property=og:image content=/og.png></head>",
            { { "Set-Cookie", "session=secret; Path=/" }, { "Set-Cookie", "other=1; Path=/; HttpOnly" } }));
    m_server.route("/icon.png", LocalHttpServer::bytes(png(kRed), "image/png"));
    m_server.route("/og.png", LocalHttpServer::bytes(png(kBlue), "image/png"));

    ASSERT_TRUE(fetch(m_server.url("/page")).hasValue());
    ASSERT_TRUE(fetch(m_server.url("/page")).hasValue());

    // Page, icon and image for each of two fetches make six. The count also shows that the second
    // fetch took nothing from a cache, so the loop below sees its requests.
    ASSERT_EQ(m_server.requests().size(), 6);
    for (const LocalHttpServer::Request& request : m_server.requests())
        EXPECT_FALSE(request.headers.contains("cookie")) << request.path.constData();
}

// Qt answers a challenge with the credentials of the address, and
// "name@host" dresses up where a link leads: such an address is not fetched.
TEST_F(LinkFetchTest, AddressWithCredentialsIsRefusedUnrequested)
{
    m_server.route("/page", LocalHttpServer::html("<title>Private</title>"));
    QUrl withPassword = m_server.url("/page");
    withPassword.setUserName(QStringLiteral("user"));
    withPassword.setPassword(QStringLiteral("secret"));
    // A user name without a password must be enough for the refusal.
    QUrl withName = m_server.url("/page");
    withName.setUserName(QStringLiteral("user"));

    EXPECT_TRUE(failsWith(fetch(withPassword), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(failsWith(fetch(withName), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// The product's policy: nothing on this machine or its networks is fetched,
// whether named by address or by a host name that resolves there.
TEST_F(LinkFetchTest, LocalAddressesAreRefusedUnrequestedByThePublicPolicy)
{
    // The route exists and would answer, so the empty request list below is due to the policy and
    // not to a missing page.
    m_server.route("/router/reboot", LocalHttpServer::html("<title>Rebooting</title>"));
    LinkMetadataProviderImpl provider({}, LinkAddressPolicy::publicOnly());
    const QUrl byAddress = m_server.url("/router/reboot?confirm=1");
    QUrl byName = byAddress;
    byName.setHost(QStringLiteral("localhost"));

    EXPECT_TRUE(failsWith(fetch(provider, byAddress), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(failsWith(fetch(provider, byName), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

// A redirect is checked like the link itself: here the page's own address
// is admitted and the one it redirects to is not.
TEST_F(LinkFetchTest, RedirectToARefusedAddressIsNotFollowed)
{
    const QHostAddress admitted(QStringLiteral("127.0.0.2"));
    LocalHttpServer outside(admitted);
    ASSERT_TRUE(outside.isListening());
    // A policy built from a predicate admits this one address, so the first request goes out and
    // only the redirect's target can be refused.
    LinkMetadataProviderImpl provider(
        {}, LinkAddressPolicy([admitted](const QHostAddress& address) { return address == admitted; }));
    m_server.route("/router/reboot", LocalHttpServer::html("<title>Rebooting</title>"));
    outside.route("/to-loopback", LocalHttpServer::redirect(302, m_server.url("/router/reboot").toEncoded()));
    // A name instead of an address: the refusal must come from what localhost resolves to.
    QUrl byName = m_server.url("/router/reboot");
    byName.setHost(QStringLiteral("localhost"));
    outside.route("/to-name", LocalHttpServer::redirect(302, byName.toEncoded()));
    // Loopback admitted, private ranges still refused: nothing is sent there.
    outside.route("/to-private", LocalHttpServer::redirect(302, "http://192.168.1.1/admin"));

    EXPECT_TRUE(failsWith(fetch(provider, outside.url("/to-loopback")), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(failsWith(fetch(provider, outside.url("/to-name")), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(failsWith(fetch(m_provider, outside.url("/to-private")), LinkMetadataErrorCode::AddressRefused));
    EXPECT_TRUE(m_server.requests().isEmpty());
    // Each starting page was requested once, which shows that the refusals came from the redirect
    // targets and not from the first addresses.
    EXPECT_EQ(outside.requestedPaths(), QList<QByteArray>({ "/to-loopback", "/to-name", "/to-private" }));
}

struct StatusCase {
    const char* name;
    int status;
};

class StatusTest : public LinkFetchTest, public testing::WithParamInterface<StatusCase> {};

// The error page is HTML with a title, but the status fails the fetch before that counts.
TEST_P(StatusTest, PageWithErrorStatusFails)
{
    m_server.route("/page", { GetParam().status, { { "Content-Type", "text/html" } }, "<title>Error page</title>" });
    EXPECT_TRUE(failsWith(fetch(m_server.url("/page")), LinkMetadataErrorCode::HttpStatus));
}

// 304 is in the 3xx range but is no redirect, so it must fail as a status and not as a refused
// redirect.
const StatusCase kStatusCases[] = {
    { "not_found", 404 },
    { "unauthorized", 401 },
    { "server_error", 500 },
    { "not_modified", 304 },
};

INSTANTIATE_TEST_SUITE_P(Cases, StatusTest, testing::ValuesIn(kStatusCases),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(LinkFetchTest, RefusedConnectionFails)
{
    // Port 0 lets the system choose a free port. Closing the listener again gives an address where
    // a connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    EXPECT_TRUE(failsWith(fetch(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))),
        LinkMetadataErrorCode::NetworkFailed));
}

struct UnsupportedCase {
    const char* name;
    const char* url;
};

class UnsupportedUrlTest : public LinkFetchTest, public testing::WithParamInterface<UnsupportedCase> {};

// These fail on the form of the address alone. The same schemes met in a redirect give
// RedirectRefused instead.
TEST_P(UnsupportedUrlTest, IsRefusedWithoutANetworkRequest)
{
    EXPECT_TRUE(failsWith(fetch(QUrl(QString::fromLatin1(GetParam().url))), LinkMetadataErrorCode::UnsupportedUrl));
    EXPECT_TRUE(m_server.requests().isEmpty());
}

const UnsupportedCase kUnsupportedCases[] = {
    { "ftp", "ftp://127.0.0.1/file" },
    { "file", "file:///etc/passwd" },
    { "javascript", "javascript:alert(1)" },
    { "data", "data:text/html,<title>x</title>" },
    { "no_host", "http:///page" },
    { "no_scheme", "example.com/page" },
    { "empty", "" },
};

INSTANTIATE_TEST_SUITE_P(Cases, UnsupportedUrlTest, testing::ValuesIn(kUnsupportedCases),
    [](const auto& row) { return std::string(row.param.name); });

// A fetch whose page never comes: the only way it ends is being stopped.
class StoppedFetchTest : public LinkFetchTest {
protected:
    // The base SetUp runs first because it checks that the server is listening.
    void SetUp() override
    {
        LinkFetchTest::SetUp();
        m_server.route("/page", { 200, {}, {}, -1, LocalHttpServer::Response::Ending::NeverAnswer });
    }

    // Kept in the fixture so that the reference held by the completion stays valid for the whole
    // test body.
    bool m_completed { false };
};

TEST_F(StoppedFetchTest, CancelledFetchNeverCompletesAndLetsGo)
{
    AnyCancellable fetching = m_provider.fetchMetadata(m_server.url("/page"), [&](auto) { m_completed = true; });
    // Waits until the request has reached the server, so that the cancel hits a fetch in flight
    // and not one that has yet to start.
    ASSERT_TRUE(runMainLoopUntil([&] { return m_server.wasRequested("/page"); }));

    fetching.cancel();
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server.closedByClientCount() == 1; }));
    // Runs what is still queued on the main thread, so that a late completion would show in the
    // check below.
    drainMainQueue();
    EXPECT_FALSE(m_completed);
}

TEST_F(StoppedFetchTest, DroppedCancellableCancels)
{
    {
        // The end of this block destroys the cancellable, and nothing else here stops the fetch.
        AnyCancellable dropped = m_provider.fetchMetadata(m_server.url("/page"), [&](auto) { m_completed = true; });
        ASSERT_TRUE(runMainLoopUntil([&] { return m_server.wasRequested("/page"); }));
    }
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server.closedByClientCount() == 1; }));
    drainMainQueue();
    EXPECT_FALSE(m_completed);
}

// Destroying the provider must close the connection and drop the completion, even though the
// caller still holds the cancellable.
TEST_F(StoppedFetchTest, DestroyedProviderCompletesNothing)
{
    auto provider = std::make_unique<LinkMetadataProviderImpl>(LinkFetchLimits {}, LinkAddressPolicy::publicAndLoopback());
    AnyCancellable fetching = provider->fetchMetadata(m_server.url("/page"), [&](auto) { m_completed = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return m_server.wasRequested("/page"); }));

    provider.reset();
    fetching.cancel(); // after its provider: must do nothing
    EXPECT_TRUE(runMainLoopUntil([&] { return m_server.closedByClientCount() == 1; }));
    drainMainQueue();
    EXPECT_FALSE(m_completed);
}

TEST_F(LinkFetchTest, CancelAfterCompletionIsHarmless)
{
    m_server.route("/page", LocalHttpServer::html("<title>Done</title>"));
    // A counter rather than a flag, so that a second completion after the cancel would be noticed.
    int completions = 0;
    AnyCancellable fetching = m_provider.fetchMetadata(m_server.url("/page"), [&](auto) { ++completions; });
    ASSERT_TRUE(runMainLoopUntil([&] { return completions == 1; }));
    fetching.cancel();
    drainMainQueue();
    EXPECT_EQ(completions, 1);
}

TEST_F(LinkFetchTest, LogsNeverCarryAddressesOrContent)
{
    // Created before the first fetch so that it captures the messages of both.
    CapturingLogSink log;
    // The routes lead through the paths likely to log something: a redirect, an icon that is no
    // picture, an image that is not there and, further down, a page with status 500. The first
    // fetch still succeeds, as only its pictures fail.
    m_server.route("/secretpath/start", LocalHttpServer::redirect(302, "/secretpath/page?token=hunter2"));
    m_server.route("/secretpath/page?token=hunter2",
        LocalHttpServer::html("<head><title>Secret title</title><link rel=icon href=/secretpath/icon.txt>"
                              "<meta property=og:image content=/secretpath/missing.png></head>"));
    m_server.route("/secretpath/icon.txt", LocalHttpServer::bytes("not a picture", "text/plain"));
    ASSERT_TRUE(fetch(m_server.url("/secretpath/start")).hasValue());
    m_server.route("/secretpath/broken", { 500, {}, "Secret error body" });
    ASSERT_TRUE(fetch(m_server.url("/secretpath/broken")).isError());

    // Without any message the loop below would pass without checking anything.
    ASSERT_FALSE(log.messages().empty());
    for (const std::string& message : log.messages()) {
        // The search is case-sensitive: "secretpath" catches the paths, "hunter2" the query, and
        // "Secret" the page's title and the error body.
        for (const char* secret : { "secretpath", "hunter2", "127.0.0.1", "Secret" })
            EXPECT_EQ(message.find(secret), std::string::npos) << message;
    }
}

// The network manager and the fetches hang off the main thread's event loop
// in every build: making the provider, fetching or cancelling from another
// thread stops the process naming the function.
TEST(LinkMetadataProviderDeathTest, UseOffTheMainThreadStopsTheProcess)
{
    // The threadsafe style runs the test binary anew for each death test instead of only forking,
    // which matters because the statements start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // join() keeps the statement from ending before the thread has stopped the process. The
    // pattern is matched against the process's error output.
    EXPECT_DEATH(std::thread([] { LinkMetadataProviderImpl provider({}, LinkAddressPolicy::publicAndLoopback()); }).join(),
        "LinkMetadataProviderImpl::LinkMetadataProviderImpl.* must be called on the main thread");
    // The provider is made on the main thread, so that only the call to fetchMetadata breaks the
    // rule.
    EXPECT_DEATH(
        {
            LinkMetadataProviderImpl provider({}, LinkAddressPolicy::publicAndLoopback());
            std::thread([&] {
                (void)provider.fetchMetadata(QUrl(QStringLiteral("http://127.0.0.1:9/")), [](Result<LinkMetadata>) {});
            }).join();
        },
        "fetchMetadata.* must be called on the main thread");
    // Making and fetching happen on the main thread and only cancel() does not. The check sits in
    // a lambda inside fetchMetadata, and the alternatives in the pattern allow for different
    // spellings of its name.
    EXPECT_DEATH(
        {
            LinkMetadataProviderImpl provider({}, LinkAddressPolicy::publicAndLoopback());
            AnyCancellable fetching
                = provider.fetchMetadata(QUrl(QStringLiteral("http://127.0.0.1:9/")), [](Result<LinkMetadata>) {});
            std::thread([&] { fetching.cancel(); }).join();
        },
        "fetchMetadata.*(lambda|anonymous class).* must be called on the main thread");
}

} // namespace
