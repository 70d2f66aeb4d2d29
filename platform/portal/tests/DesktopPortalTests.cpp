#include <Platform/DesktopPortal.h>

#include <FakeDesktopPortal.h>

#include <QDBusConnection>

#include <gtest/gtest.h>

namespace Platform::DesktopPortal {
namespace {

TEST(DesktopPortalTest, RequestPathsNameOurConnectionWithoutColonAndDots)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected()) << "run the tests under dbus-run-session";
    QString sender = bus.baseService().mid(1).replace(u'.', u'_');
    EXPECT_EQ(requestPath(bus, QStringLiteral("t1")), QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + "/t1");
    EXPECT_EQ(sessionPath(bus, QStringLiteral("t2")), QStringLiteral("/org/freedesktop/portal/desktop/session/") + sender + "/t2");
    EXPECT_NE(newToken(), newToken());
}

TEST(DesktopPortalTest, VersionIsMissingWithoutThePortalAndReadWithIt)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    ASSERT_TRUE(bus.isConnected());
    {
        // Holding the name keeps the other test processes' portals away.
        FakeDesktopPortal none({ .globalShortcuts = false, .remoteDesktop = false });
        ASSERT_TRUE(none.isRunning());
        EXPECT_EQ(interfaceVersion(bus, QString::fromLatin1(kGlobalShortcutsInterface), 500), std::nullopt);
    }
    {
        FakeDesktopPortal portal({ .globalShortcuts = true, .globalShortcutsVersion = 2, .remoteDesktop = false });
        ASSERT_TRUE(portal.isRunning());
        EXPECT_EQ(interfaceVersion(bus, QString::fromLatin1(kGlobalShortcutsInterface)), 2u);
        EXPECT_EQ(interfaceVersion(bus, QString::fromLatin1(kRemoteDesktopInterface), 500), std::nullopt);
    }
}

TEST(DesktopPortalTest, ResponseArrivesOnceWithTheResultsAndAFailedCallSaysWhy)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeDesktopPortal portal;
    ASSERT_TRUE(portal.isRunning());
    QObject context;
    std::vector<Response> answers;
    callWithResponse(bus, QString::fromLatin1(kGlobalShortcutsInterface), QStringLiteral("CreateSession"), {},
        { { QStringLiteral("session_handle_token"), QStringLiteral("s1") } }, &context,
        [&](Response response) { answers.push_back(response); });
    EXPECT_TRUE(answers.empty()) << "never inside the call";
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return !answers.empty(); }));
    EXPECT_TRUE(answers.front().isSuccess());
    EXPECT_EQ(answers.front().results.value(QStringLiteral("session_handle")).toString(),
        sessionPath(bus, QStringLiteral("s1")));

    callWithResponse(bus, QString::fromLatin1(kGlobalShortcutsInterface), QStringLiteral("NoSuchMethod"), {}, {},
        &context, [&](Response response) { answers.push_back(response); });
    ASSERT_TRUE(FakeDesktopPortal::waitFor([&] { return answers.size() == 2; }));
    EXPECT_TRUE(answers.back().error.has_value());
    EXPECT_FALSE(answers.back().isSuccess());
}

} // namespace
} // namespace Platform::DesktopPortal
