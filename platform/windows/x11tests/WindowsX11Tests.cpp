#include <Platform/ModalRun.h>
#include <Platform/WindowLevel.h>
#include <Platform/WindowPresentation.h>

#include <MainLoop.h>

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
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

    // Returns once the window manager has handled everything it had been
    // sent before, and the events its own requests caused (a focus change
    // it made, say): it handles events in order, and answers a frame-extents
    // request by writing the property. The first answer comes after what was
    // queued before the request; the second after the events that the
    // window manager's earlier requests made the server send it.
    testing::AssertionResult roundTripThroughWindowManager() const
    {
        for (int pass = 0; pass < 2; ++pass) {
            const xcb_window_t probe = xcb_generate_id(m_connection);
            xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_root, 0, 0, 10, 10, 0,
                XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            sendToWindowManager(probe, atom("_NET_REQUEST_FRAME_EXTENTS"), {});
            const bool answered = runMainLoopUntil(
                [&] { return property(probe, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL).size() == 4; },
                kWindowManagerDeadline);
            xcb_destroy_window(m_connection, probe);
            sync();
            if (!answered)
                return testing::AssertionFailure() << "the window manager never answered a frame-extents request";
        }
        return testing::AssertionSuccess();
    }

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
        sendToWindowManager(window, atom("_NET_ACTIVE_WINDOW"), { 2, XCB_CURRENT_TIME });
    }

    // What a task bar or a minimize key binding asks of the window manager
    // (ICCCM WM_CHANGE_STATE to IconicState).
    void requestMinimize(xcb_window_t window) const
    {
        constexpr std::uint32_t kIconicState = 3;
        sendToWindowManager(window, atom("WM_CHANGE_STATE"), { kIconicState });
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
    void sendToWindowManager(xcb_window_t window, xcb_atom_t type, std::initializer_list<std::uint32_t> data) const
    {
        xcb_client_message_event_t message {};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(m_connection, 0, m_root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
            reinterpret_cast<const char*>(&message));
        sync();
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root { XCB_WINDOW_NONE };
};

xcb_window_t idOf(QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

class WindowsX11Test : public testing::Test {
protected:
    // The other client's window, once the window manager has made it
    // active. A request for a window not managed yet is dropped, so it is
    // sent once the window is mapped (which the window manager does as it
    // manages it), and again each second while it has not taken effect.
    void SetUp() override
    {
        m_other = m_client.makeActiveWindow();
        ASSERT_TRUE(runMainLoopUntil([&] { return m_client.isViewable(m_other); }, kWindowManagerDeadline));
        QElapsedTimer sinceRequest;
        ASSERT_TRUE(runMainLoopUntil([&] {
            if (m_client.activeWindow() == m_other)
                return true;
            if (!sinceRequest.isValid() || sinceRequest.hasExpired(1000)) {
                m_client.requestActivation(m_other);
                sinceRequest.start();
            }
            return false;
        }, kWindowManagerDeadline));
    }

    X11Client m_client;
    xcb_window_t m_other { XCB_WINDOW_NONE };
};

TEST_F(WindowsX11Test, ShowingWithoutActivatingLeavesAnotherClientActive)
{
    QWidget window;
    window.resize(200, 100);
    showWithoutActivating(window);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_client.isViewable(idOf(window)); }, kWindowManagerDeadline));
    // The window manager decides on the focus as it maps a new window.
    ASSERT_TRUE(m_client.roundTripThroughWindowManager());
    EXPECT_EQ(m_client.activeWindow(), m_other);
    EXPECT_FALSE(window.isActiveWindow());
}

TEST_F(WindowsX11Test, ShowingAndActivatingTakesTheFocus)
{
    QWidget window;
    window.resize(200, 100);
    showAndActivate(window);
    EXPECT_TRUE(runMainLoopUntil([&] { return m_client.activeWindow() == idOf(window); }, kWindowManagerDeadline));
}

struct RestoreCase {
    const char* name;
    Qt::WindowStates shownState;
};

void PrintTo(const RestoreCase& row, std::ostream* out) { *out << row.name; }

class WindowsRestoreX11Test : public WindowsX11Test, public testing::WithParamInterface<RestoreCase> {};

// Minimized by the window manager, the window is unmapped and still counts as
// shown: showing it again must bring it back, in the state it had.
TEST_P(WindowsRestoreX11Test, ShowingAndActivatingRestoresAMinimizedWindow)
{
    QWidget window(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    window.resize(200, 100);
    window.setWindowState(GetParam().shownState);
    showAndActivate(window);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_client.activeWindow() == idOf(window); }, kWindowManagerDeadline));
    const bool maximized = GetParam().shownState.testFlag(Qt::WindowMaximized);
    if (maximized) {
        ASSERT_TRUE(runMainLoopUntil([&] { return m_client.hasState(idOf(window), "_NET_WM_STATE_MAXIMIZED_VERT"); },
            kWindowManagerDeadline));
    }
    // A starved window manager may still be taking on the maximized window
    // and let a request pass; it is asked again after each round trip until
    // the window is minimized.
    ASSERT_TRUE(runMainLoopUntil([&] {
        if (window.isMinimized() && !m_client.isViewable(idOf(window)))
            return true;
        m_client.requestMinimize(idOf(window));
        (void)m_client.roundTripThroughWindowManager();
        return false;
    }, kWindowManagerDeadline));

    showAndActivate(window);

    EXPECT_TRUE(runMainLoopUntil([&] {
        return m_client.isViewable(idOf(window)) && m_client.activeWindow() == idOf(window) && !window.isMinimized();
    }, kWindowManagerDeadline));
    EXPECT_EQ(m_client.hasState(idOf(window), "_NET_WM_STATE_MAXIMIZED_VERT"), maximized);
    EXPECT_FALSE(m_client.hasState(idOf(window), "_NET_WM_STATE_HIDDEN"));
}

INSTANTIATE_TEST_SUITE_P(States, WindowsRestoreX11Test,
    testing::Values(RestoreCase { "normal", Qt::WindowNoState }, RestoreCase { "maximized", Qt::WindowMaximized }),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowsX11Test, FloatingStaysAboveAndScreenSaverBypassesTheWindowManager)
{
    QWidget floating;
    floating.resize(100, 100);
    setWindowLevel(floating, WindowLevel::kFloating);
    showWithoutActivating(floating);
    EXPECT_TRUE(runMainLoopUntil([&] { return m_client.hasState(idOf(floating), "_NET_WM_STATE_ABOVE"); },
        kWindowManagerDeadline));
    EXPECT_FALSE(m_client.isOverrideRedirect(idOf(floating)));

    QWidget top;
    top.resize(100, 100);
    setWindowLevel(top, WindowLevel::kScreenSaver);
    showWithoutActivating(top);
    // Exposed: the server has mapped it, and Qt has sent whatever it asks
    // for on mapping, a focus change included.
    ASSERT_TRUE(runMainLoopUntil([&] { return top.windowHandle() && top.windowHandle()->isExposed(); },
        kWindowManagerDeadline));
    EXPECT_TRUE(m_client.isOverrideRedirect(idOf(top)));
    ASSERT_TRUE(m_client.roundTripThroughWindowManager());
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
    QTimer::singleShot(kWindowManagerDeadline, [] { stopModal(ModalResponse::kStop); });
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
    ASSERT_TRUE(runMainLoopUntil([&] { return m_client.activeWindow() == closingId; }, kWindowManagerDeadline));

    // Qt takes the requests in the order they were sent: once the second one
    // has closed its window, the first has been handled too.
    m_client.sendDeleteWindow(idOf(kept));
    m_client.sendDeleteWindow(closingId);

    EXPECT_TRUE(runMainLoopUntil([&] { return closing.isNull(); })) << "the window that was closed lives on";
    EXPECT_EQ(requests, 1);
    m_client.sync();
    EXPECT_TRUE(kept.isVisible());
    EXPECT_TRUE(m_client.isViewable(idOf(kept)));
    delete closing.data();
}

} // namespace
