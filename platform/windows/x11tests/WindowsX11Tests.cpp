#include <Platform/ModalRun.h>
#include <Platform/WindowLevel.h>
#include <Platform/WindowPresentation.h>

#include <MainLoop.h>

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace Platform;

namespace {

template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A client of its own beside Qt's: it makes a plain window the way any other
// program would, and reads what the window manager and Qt wrote.
class X11Client {
public:
    X11Client()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~X11Client() { xcb_disconnect(m_connection); }
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    xcb_atom_t atom(const char* name) const
    {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        return reply ? reply->atom : xcb_atom_t { XCB_ATOM_NONE };
    }

    void sync() const { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    std::vector<std::uint32_t> property(xcb_window_t window, const char* name, xcb_atom_t type) const
    {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, window, atom(name), type, 0, 64), nullptr), &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* words = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return { words, words + xcb_get_property_value_length(reply.get()) / 4 };
    }

    xcb_window_t activeWindow() const
    {
        const auto words = property(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return words.empty() ? xcb_window_t { XCB_WINDOW_NONE } : words.front();
    }

    bool isOverrideRedirect(xcb_window_t window) const
    {
        Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return reply && reply->override_redirect;
    }

    bool isViewable(xcb_window_t window) const
    {
        Reply<xcb_get_window_attributes_reply_t> reply(
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    bool hasState(xcb_window_t window, const char* state) const
    {
        const auto states = property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
        return std::find(states.begin(), states.end(), atom(state)) != states.end();
    }

    // A mapped window that accepts the focus, made active as a user's click
    // would (a _NET_ACTIVE_WINDOW request from a pager, source 2).
    xcb_window_t makeActiveWindow()
    {
        const xcb_window_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(m_connection, window);
        sync();
        return window;
    }

    void requestActivation(xcb_window_t window) const
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("_NET_ACTIVE_WINDOW");
        message.data.data32[0] = 2;
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        sync();
    }

    // What the window manager sends when the user presses a close button.
    void sendDeleteWindow(xcb_window_t window) const
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        sync();
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root { XCB_WINDOW_NONE };
};

xcb_window_t idOf(QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

class WindowsX11Test : public testing::Test {
protected:
    // with-xvfb.sh starts openbox beside the tests; the other client's window
    // is active once it runs.
    void SetUp() override
    {
        m_other = m_client.makeActiveWindow();
        ASSERT_TRUE(runMainLoopUntil([&] {
            m_client.requestActivation(m_other);
            return m_client.activeWindow() == m_other;
        }, std::chrono::seconds(20)));
    }

    X11Client m_client;
    xcb_window_t m_other { XCB_WINDOW_NONE };
};

TEST_F(WindowsX11Test, ShowingWithoutActivatingLeavesAnotherClientActive)
{
    QWidget window;
    window.resize(200, 100);
    showWithoutActivating(window);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_client.property(idOf(window), "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4; }));
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(m_client.activeWindow(), m_other);
    EXPECT_FALSE(window.isActiveWindow());
}

TEST_F(WindowsX11Test, ShowingAndActivatingTakesTheFocus)
{
    QWidget window;
    window.resize(200, 100);
    showAndActivate(window);
    EXPECT_TRUE(runMainLoopUntil([&] { return m_client.activeWindow() == idOf(window); }));
}

TEST_F(WindowsX11Test, FloatingStaysAboveAndScreenSaverBypassesTheWindowManager)
{
    QWidget floating;
    floating.resize(100, 100);
    setWindowLevel(floating, WindowLevel::kFloating);
    showWithoutActivating(floating);
    EXPECT_TRUE(runMainLoopUntil([&] { return m_client.hasState(idOf(floating), "_NET_WM_STATE_ABOVE"); }));
    EXPECT_FALSE(m_client.isOverrideRedirect(idOf(floating)));

    QWidget top;
    top.resize(100, 100);
    setWindowLevel(top, WindowLevel::kScreenSaver);
    showWithoutActivating(top);
    ASSERT_TRUE(runMainLoopUntil([&] { return top.isVisible(); }));
    m_client.sync();
    EXPECT_TRUE(m_client.isOverrideRedirect(idOf(top)));
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_EQ(m_client.activeWindow(), m_other);
}

TEST_F(WindowsX11Test, TheCloseButtonReachesTheHandlerInsideAModalRun)
{
    QWidget window;
    window.resize(200, 100);
    redirectCloseRequests(window, [&] {
        window.close();
        stopModal(ModalResponse::kCancel);
    });
    bool sent = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (sent || m_client.activeWindow() != idOf(window))
            return;
        EXPECT_TRUE(m_client.hasState(idOf(window), "_NET_WM_STATE_MODAL"));
        m_client.sendDeleteWindow(idOf(window));
        sent = true;
    });
    poll.start(50);
    QTimer::singleShot(std::chrono::seconds(20), [] { stopModal(ModalResponse::kStop); });
    EXPECT_EQ(runModal(window), ModalResponse::kCancel);
    EXPECT_TRUE(sent);
    EXPECT_FALSE(window.isVisible());
}

// A handler that closes the window closes it for good, so it can be shown
// again; one that does nothing keeps it open.
TEST_F(WindowsX11Test, TheCloseButtonsHandlerDecidesWhetherTheWindowCloses)
{
    QPointer<QWidget> closing = new QWidget;
    closing->setAttribute(Qt::WA_DeleteOnClose);
    closing->resize(200, 100);
    int requests = 0;
    redirectCloseRequests(*closing, [&] {
        ++requests;
        closing->close();
    });
    QWidget kept;
    kept.resize(200, 100);
    redirectCloseRequests(kept, {});
    showAndActivate(kept);
    showAndActivate(*closing);
    const xcb_window_t closingId = idOf(*closing);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_client.activeWindow() == closingId; }));

    m_client.sendDeleteWindow(closingId);
    m_client.sendDeleteWindow(idOf(kept));

    EXPECT_TRUE(runMainLoopUntil([&] { return closing.isNull(); })) << "the window that was closed lives on";
    EXPECT_EQ(requests, 1);
    runMainLoopUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(kept.isVisible());
    EXPECT_TRUE(m_client.isViewable(idOf(kept)));
    delete closing.data();
}

} // namespace
