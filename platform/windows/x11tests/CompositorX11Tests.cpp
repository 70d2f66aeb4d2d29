#include <Platform/Compositor.h>

#include "CompositorQuery.h"

#include <MainLoop.h>

#include <QProcess>
#include <QStringList>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Stands in for a compositing manager: another client that owns the
// _NET_WM_CM_S0 selection while it lives, as a compositor announces itself.
class FakeCompositor {
public:
    explicit FakeCompositor(const char* display = nullptr)
        : m_connection(xcb_connect(display, nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_WM_CM_S0";
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        xcb_set_selection_owner(m_connection, m_window, atom->atom, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    ~FakeCompositor() { xcb_disconnect(m_connection); }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window { XCB_WINDOW_NONE };
};

TEST(CompositorX11Test, FollowsTheOwnerOfTheCompositorSelection)
{
    EXPECT_FALSE(Platform::hasCompositor()) << "Xvfb with openbox runs no compositor";
    {
        FakeCompositor compositor;
        EXPECT_TRUE(Platform::hasCompositor());
    }
    // The selection goes when its owner's connection closes: the server
    // notices the closed connection on its own time, so ask until it has.
    EXPECT_TRUE(Platform::runMainLoopUntil([] { return !Platform::hasCompositor(); }))
        << "the compositor selection outlived its owner";
}

// An X server of the test's own, started with the arguments given, ended
// with the object; its display name once it has said its number.
class PrivateServer {
public:
    explicit PrivateServer(const QStringList& arguments)
    {
        m_server.start(QStringLiteral("Xvfb"),
            QStringList { QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("320x240x24") }
                + arguments);
        if (!m_server.waitForStarted())
            return;
        QByteArray number;
        while (!number.endsWith('\n') && m_server.waitForReadyRead(-1))
            number += m_server.readAllStandardOutput();
        if (!number.trimmed().isEmpty())
            m_display = ":" + number.trimmed().toStdString();
    }
    ~PrivateServer()
    {
        m_server.terminate();
        m_server.waitForFinished();
    }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const std::string& display() const { return m_display; }

private:
    QProcess m_server;
    std::string m_display;
};

// Without a 32-bit visual a translucent window's clear corners would show
// black, compositor or not: such a screen draws its windows opaque.
TEST(CompositorX11Test, AScreenWithoutATranslucentVisualDrawsOpaqueWindowsUnderACompositor)
{
    const auto translucentWithACompositor = [](const char* display) {
        FakeCompositor compositor(display);
        xcb_connection_t* connection = xcb_connect(display, nullptr);
        const bool translucent = Platform::canDrawTranslucentWindows(*connection, 0);
        xcb_disconnect(connection);
        return translucent;
    };
    EXPECT_TRUE(translucentWithACompositor(nullptr)) << "the test's own server has a 32-bit visual";

    // Xvfb offers 32-bit visuals only with its Composite extension.
    const PrivateServer server({ QStringLiteral("-extension"), QStringLiteral("Composite") });
    ASSERT_FALSE(server.display().empty()) << "Xvfb did not start";
    EXPECT_FALSE(translucentWithACompositor(server.display().c_str()));
}

} // namespace
