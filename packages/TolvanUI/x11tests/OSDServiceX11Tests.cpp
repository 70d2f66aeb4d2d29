/*
 * Checks on-screen displays against a real X server and window manager: where they appear, that
 * they leave the active window alone, how a click is handled, how they fade, and how they look
 * with a compositing manager. The fixture first puts an xmessage in front and waits until it is
 * the active window, so a display that took activation would show as a change. Input comes from
 * xdotool, while window state is read over a separate xcb connection, so the tests see what the
 * server holds rather than what Qt believes. Waits run the main loop, which the displays need in
 * order to progress.
 */
#include <TolvanUI/OSDHostingView.h>
#include <TolvanUI/OSDService.h>
#include <TolvanUI/OSDWindow.h>
#include <TolvanUI/SymbolView.h>

#include <Platform/AnimatedProperties.h>

#include <MainLoop.h>
#include <WindowManagerRoundTrip.h>
#include <X11ServerCatchUp.h>
#include <X11TestDisplay.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QScreen>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace TolvanUI {
namespace {

using Platform::kWindowManagerDeadline;
using Platform::runMainLoopUntil;

// xcb hands out replies allocated with malloc, and the caller frees them. The deleter is a plain
// function pointer, so std::free has to be passed wherever a Reply is made.
template<typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Blocks for up to 30 seconds without running the main loop, so our own windows handle the
// resulting input once the caller runs it again. A failure, a timeout and a run that prints
// nothing all give an empty string.
QString runXdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return {};
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// Reads what the X server and the window manager say about windows, from a
// connection of its own.
class X11Reader {
public:
    // The root is read through the connection, so m_connection has to stay declared before m_root:
    // members are initialised in the order of declaration.
    X11Reader()
        : m_connection(xcb_connect(nullptr, nullptr))
        , m_root(xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root)
    {
    }
    ~X11Reader() { xcb_disconnect(m_connection); }
    X11Reader(const X11Reader&) = delete;
    X11Reader& operator=(const X11Reader&) = delete;

    // Reads the window manager's answer from a property on the root window. The length of 1 counts
    // 32-bit units, so it asks for the four bytes of one window id.
    xcb_window_t activeWindow() const
    {
        const char* name = "_NET_ACTIVE_WINDOW";
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, 0, m_root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
        // A property that isn't set still brings a reply, with a value of length zero, so the
        // length is tested as well as the pointer.
        if (!reply || xcb_get_property_value_length(reply.get()) < 4)
            return XCB_WINDOW_NONE;
        return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    }

    // Null when the window no longer exists, as the server then answers with an error instead of a
    // reply.
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_window_t window) const
    {
        return { xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr),
            &std::free };
    }

    // Viewable means that the window and its ancestors are mapped. A destroyed window counts as
    // not viewable, so waiting for false covers both unmapping and destruction.
    bool isViewable(xcb_window_t window) const
    {
        const auto reply = attributes(window);
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    // The window's frame on the root window.
    std::optional<QRect> rootGeometry(xcb_window_t window) const
    {
        Reply<xcb_get_geometry_reply_t> geometry(
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr), &std::free);
        // xcb_get_geometry gives a position relative to the parent, which may be a window
        // manager's frame, so the window's own origin is translated to root coordinates instead.
        Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(m_connection,
            xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr), &std::free);
        if (!geometry || !origin)
            return std::nullopt;
        return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root;
};

// winId() creates the native window if there is none yet, so the call can have an effect.
xcb_window_t idOf(const QWidget& window) { return static_cast<xcb_window_t>(window.winId()); }

QList<OSDWindow*> osdWindows()
{
    QList<OSDWindow*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<OSDWindow*>(widget))
            found << window;
    }
    return found;
}

// Another application in front: an xmessage, made active as a user's click
// would, whose window must stay the active one throughout.
class OSDServiceX11Test : public testing::Test {
protected:
    void SetUp() override
    {
        m_front.start(QStringLiteral("xmessage"),
            { QStringLiteral("-name"), QStringLiteral("front"), QStringLiteral("-geometry"),
                QStringLiteral("300x80+20+20"), QStringLiteral("front") });
        // Tells that the process runs, not that its window exists; the search below waits for
        // that.
        ASSERT_TRUE(m_front.waitForStarted());
        // xdotool's search ends with an error when a window it looks at goes
        // away meanwhile (the windows of the test before): search again.
        QString id;
        ASSERT_TRUE(runMainLoopUntil([&] {
            id = runXdotool({ QStringLiteral("search"), QStringLiteral("--sync"), QStringLiteral("--classname"),
                QStringLiteral("front") });
            return !id.isEmpty();
        }, kWindowManagerDeadline));
        // The search prints one decimal id per line and the last is taken: "101" followed by "205"
        // gives 205.
        m_frontWindow = static_cast<xcb_window_t>(id.split(QLatin1Char('\n')).last().toULong());
        // The request is repeated on each check until the window manager itself reports the window
        // as active.
        ASSERT_TRUE(runMainLoopUntil([&] {
            runXdotool({ QStringLiteral("windowactivate"), QString::number(m_frontWindow) });
            return m_x11.activeWindow() == m_frontWindow;
        }, kWindowManagerDeadline));
    }

    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so displays left by a test go while
        // m_service still exists.
        for (OSDWindow* window : osdWindows())
            delete window;
        m_front.kill();
        m_front.waitForFinished();
    }

    X11Reader m_x11;
    QProcess m_front;
    xcb_window_t m_frontWindow { XCB_WINDOW_NONE };
    OSDService m_service;
};

TEST_F(OSDServiceX11Test, ShowsOverrideRedirectAtTheBottomWithoutTakingTheFocus)
{
    m_service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    ASSERT_EQ(osdWindows().size(), 1);
    const xcb_window_t osd = idOf(*osdWindows().front());
    ASSERT_TRUE(runMainLoopUntil([&] { return m_x11.isViewable(osd); }));
    const auto attributes = m_x11.attributes(osd);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const auto frame = m_x11.rootGeometry(osd);
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->size(), QSize(200, 200));
    // The top edge lies 340 above the screen's bottom and the display is 200 high, which leaves
    // 140 below it. On a 1920 by 1080 screen the frame is at x 860, y 740.
    EXPECT_EQ(frame->y(), screen.height() - 340);
    EXPECT_EQ(frame->x(), (screen.width() - 200) / 2);

    // Whatever we asked of the server is done, and the window manager has
    // handled what came of it, before the focus is read.
    Platform::catchUpWithTheXServer();
    ASSERT_TRUE(Platform::roundTripThroughWindowManager());
    // Two separate notions of focus: the server's input focus here, and the window manager's
    // active window below.
    EXPECT_NE(Platform::inputFocusWindow(), osd);
    EXPECT_EQ(m_x11.activeWindow(), m_frontWindow);
}

TEST_F(OSDServiceX11Test, ARealClickIsSwallowedAndRunsOnClick)
{
    int clicks = 0;
    m_service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, [&] { ++clicks; });
    OSDWindow& window = *osdWindows().front();
    ASSERT_TRUE(runMainLoopUntil([&] { return m_x11.isViewable(idOf(window)); }));
    int pressesSeen = 0;
    struct PressCounter : QObject {
        int& count;
        explicit PressCounter(int& c) : count(c) { }
        // Returning false lets the event go on, so the counter observes the press without being
        // what swallows it.
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::MouseButtonPress;
            return false;
        }
    } counter(pressesSeen);
    // The click lands on the symbol, so a count of zero shows that the press was taken before
    // reaching the widget under the pointer.
    window.hostingView()->symbol()->installEventFilter(&counter);

    const QPoint symbol = window.hostingView()->symbol()->mapToGlobal(window.hostingView()->symbol()->rect().center());
    runXdotool({ QStringLiteral("mousemove"), QString::number(symbol.x()), QString::number(symbol.y()) });
    ASSERT_TRUE(runMainLoopUntil([&] { return window.underMouse(); })) << "the pointer enters first";
    runXdotool({ QStringLiteral("click"), QStringLiteral("1") });
    EXPECT_TRUE(runMainLoopUntil([&] { return clicks == 1; }));
    EXPECT_EQ(pressesSeen, 0);
    EXPECT_EQ(m_x11.activeWindow(), m_frontWindow);
}

TEST_F(OSDServiceX11Test, TwoShowsFadeOnTheirOwnSchedulesAndAreUnmappedAfter)
{
    // Started before show(), so the measured time includes the whole life of the first display. A
    // clock started later could read less than 1500 ms for a correct fade.
    QElapsedTimer clock;
    clock.start();
    m_service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    // Becomes null when the window is deleted, which the last wait relies on. The X id is saved
    // separately because it is still asked about after the widget may be gone.
    QPointer<OSDWindow> first = osdWindows().front();
    const xcb_window_t firstId = idOf(*first);
    ASSERT_TRUE(runMainLoopUntil([&] { return m_x11.isViewable(firstId); }));
    // Shown once the first fades: the second's whole time is still ahead
    // when the first goes.
    ASSERT_TRUE(runMainLoopUntil([&] { return Platform::isAnimating(*first, Platform::kWindowOpacityKey); }));
    const qint64 secondShown = clock.elapsed();
    m_service.show(QStringLiteral("checkmark"), QStringLiteral("Copied"), {}, {});
    // The list of top-level widgets has no promised order, so the second display is whichever one
    // is not the first.
    QPointer<OSDWindow> second = osdWindows().front() == first ? osdWindows().back() : osdWindows().front();
    const xcb_window_t secondId = idOf(*second);

    // With ideal timing the first display fades at 1.0 s and goes at 1.5 s; the second, shown at
    // 1.0 s, fades at 2.0 s and goes at 2.5 s.
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_x11.isViewable(firstId); }));
    const qint64 firstGone = clock.elapsed();
    EXPECT_GE(firstGone, 1500) << "1.0 s shown, then a 0.5 s fade";
    EXPECT_TRUE(m_x11.isViewable(secondId)) << "the second has its own schedule";
    ASSERT_TRUE(runMainLoopUntil([&] { return !m_x11.isViewable(secondId); }));
    EXPECT_GE(clock.elapsed() - secondShown, 1500);
    EXPECT_TRUE(runMainLoopUntil([&] { return first.isNull() && second.isNull(); })) << "both released";
    EXPECT_EQ(m_x11.activeWindow(), m_frontWindow);
}

// Stands in for a compositing manager: it owns the _NET_WM_CM_S0 selection
// while it lives.
class FakeCompositor {
public:
    FakeCompositor()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_window_t window = xcb_generate_id(m_connection);
        // A selection needs a window as its owner. This one is input-only, one pixel in size and
        // not mapped, so it doesn't appear on the screen.
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, root, 0, 0, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char* name = "_NET_WM_CM_S0";
        Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr), &std::free);
        xcb_set_selection_owner(m_connection, window, atom->atom, XCB_CURRENT_TIME);
        // The server handles one connection's requests in order, so this reply means the selection
        // has been dealt with. Without the round trip, a query on Qt's connection could arrive
        // first.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    }
    // Disconnecting destroys the window made on this connection, and the selection loses its owner
    // with it.
    ~FakeCompositor() { xcb_disconnect(m_connection); }
    FakeCompositor(const FakeCompositor&) = delete;
    FakeCompositor& operator=(const FakeCompositor&) = delete;

private:
    xcb_connection_t* m_connection;
};

TEST(OSDCompositorX11Test, WithACompositorTheDisplayIsTranslucentAndUnmasked)
{
    OSDService service;
    // Made before the fake compositor exists, so the test needs a display with no compositing
    // manager running. The windows are not shown, and the unique_ptr deletes them.
    std::unique_ptr<OSDWindow> opaque(service.makeWindow({ QStringLiteral("checkmark"), {}, {}, {} }));
    EXPECT_FALSE(opaque->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(opaque->mask().isEmpty());

    FakeCompositor compositor;
    std::unique_ptr<OSDWindow> translucent(service.makeWindow({ QStringLiteral("checkmark"), {}, {}, {} }));
    EXPECT_TRUE(translucent->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(translucent->mask().isEmpty()) << "its corners are drawn round, not cut";
}

} // namespace
} // namespace TolvanUI
