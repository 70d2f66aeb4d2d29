#include <TolvanApp/Tray/StatusImages.h>
#include <TolvanApp/Tray/StatusItemHost.h>

#include <MainLoop.h>
#include <X11ServerCatchUp.h>

#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QWindow>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace Tolvan {
namespace {

using namespace std::chrono_literals;

// Starting the tray and embedding the icon are other programs' steps, which
// a busy machine can hold up for seconds.
constexpr auto kTrayDeadline = 30s;

// The parent of each window up to the root, read on a connection of the test's own.
std::vector<xcb_window_t> ancestors(xcb_window_t window)
{
    std::vector<xcb_window_t> chain;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return chain;
    }
    for (int depth = 0; depth < 16 && window; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, window), nullptr);
        if (!tree)
            break;
        window = tree->parent == tree->root ? 0 : tree->parent;
        free(tree);
        if (window)
            chain.push_back(window);
    }
    xcb_disconnect(connection);
    return chain;
}

// The windows of the tray program, by its class.
std::vector<xcb_window_t> trayWindows()
{
    QProcess search;
    search.start("xdotool", { "search", "--class", "trayer" });
    search.waitForFinished(30000);
    std::vector<xcb_window_t> windows;
    for (const QByteArray& line : search.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            windows.push_back(static_cast<xcb_window_t>(line.trimmed().toULong()));
    }
    return windows;
}

// A real tray (trayer) on the private X server; no StatusNotifierItem
// watcher runs on the test's session bus, so the icon must embed there.
class StatusItemTrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_tray.start("trayer", { "--edge", "bottom", "--align", "right", "--widthtype", "request", "--height", "24",
                                   "--SetDockType", "true", "--transparent", "false" });
        ASSERT_TRUE(m_tray.waitForStarted(30000)) << "trayer did not start";
        ASSERT_TRUE(Platform::runMainLoopUntil(
            [] { return QSystemTrayIcon::isSystemTrayAvailable() && !trayWindows().empty(); }, kTrayDeadline))
            << "no tray appeared";
    }

    void TearDown() override
    {
        m_tray.terminate();
        m_tray.waitForFinished(30000);
        // The next test's tray must not be mistaken for this one.
        Platform::runMainLoopUntil([] { return trayWindows().empty(); }, kTrayDeadline);
    }

private:
    QProcess m_tray;
};

// Our window inside the tray, and the tray's window that holds it.
struct Embedded {
    xcb_window_t icon;
    xcb_window_t tray;

    bool operator==(const Embedded&) const = default;
};

// Once there is one. The tray's windows are looked up each time: a tray
// still starting has not made them all.
std::optional<Embedded> embeddedWindow()
{
    const std::vector<xcb_window_t> trays = trayWindows();
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (!window->handle())
            continue;
        const auto id = static_cast<xcb_window_t>(window->winId());
        for (xcb_window_t ancestor : ancestors(id)) {
            if (std::find(trays.begin(), trays.end(), ancestor) != trays.end())
                return Embedded { id, ancestor };
        }
    }
    return std::nullopt;
}

// Where the window is on the screen, asked on a connection of the test's own.
std::optional<QRect> rootGeometry(xcb_window_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_get_geometry_reply_t* geometry
        = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
    xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
        connection, xcb_translate_coordinates(connection, window, root, 0, 0), nullptr);
    std::optional<QRect> frame;
    if (geometry && origin)
        frame = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    free(geometry);
    free(origin);
    xcb_disconnect(connection);
    return frame;
}

bool isViewable(xcb_window_t window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    free(attributes);
    xcb_disconnect(connection);
    return viewable;
}

// Our window inside the tray once it is there for good: shown by the tray,
// the tray standing where it was told to (at the screen's bottom right)
// with room for it, and still the same window once every event that had
// come by then is handled. A tray still laying itself out moves the icon
// away from a click aimed at it; Qt makes the icon's window anew when a
// tray announces itself, which may come in while the icon embeds.
std::optional<xcb_window_t> settledIcon()
{
    std::optional<Embedded> embedded;
    const bool settled = Platform::runMainLoopUntil(
        [&] {
            const std::optional<Embedded> shown = embeddedWindow();
            if (!shown || !isViewable(shown->icon))
                return false;
            const QRect screen = QGuiApplication::primaryScreen()->geometry();
            const std::optional<QRect> tray = rootGeometry(shown->tray);
            const std::optional<QRect> icon = rootGeometry(shown->icon);
            if (!tray || !icon || tray->right() != screen.right() || tray->bottom() != screen.bottom()
                || !tray->contains(*icon))
                return false;
            Platform::catchUpWithTheXServer();
            embedded = embeddedWindow();
            return embedded == shown;
        },
        kTrayDeadline);
    return settled ? std::optional<xcb_window_t>(embedded->icon) : std::nullopt;
}

QWindow* windowOf(xcb_window_t id)
{
    for (QWindow* window : QGuiApplication::allWindows()) {
        if (window->handle() && window->winId() == id)
            return window;
    }
    return nullptr;
}

// Counts the releases of a button over a window of ours: once one is seen,
// its press has been handled.
class ReleaseCounter final : public QObject {
public:
    explicit ReleaseCounter(QWindow& window) { window.installEventFilter(this); }
    int releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        releases += event->type() == QEvent::MouseButtonRelease;
        return false;
    }
};

// Clicks the button `times` times, 80 ms apart: two are a double click.
bool clickWindow(xcb_window_t window, int button, int times = 1)
{
    return QProcess::execute("xdotool", { "mousemove", "--window", QString::number(window), "8", "8", "click",
                                            "--repeat", QString::number(times), "--delay", "80",
                                            QString::number(button) })
        == 0;
}

TEST_F(StatusItemTrayTest, LeftClickIsReportedAndTheRightButtonOpensTheMenu)
{
    auto host = std::make_unique<SystemTrayStatusItemHost>();
    int leftClicks = 0;
    host->onLeftClick = [&] { ++leftClicks; };
    QMenu menu;
    int openings = 0;
    QObject::connect(&menu, &QMenu::aboutToShow, [&] {
        ++openings;
        menu.clear();
        menu.addAction("Quit Tolvan");
    });
    host->setMenu(&menu);
    host->setImage(*DrawnStatusImages().image("0", false));
    host->setVisible(true);
    const std::optional<xcb_window_t> icon = settledIcon();
    ASSERT_TRUE(icon) << "the icon never settled in the tray";
    ASSERT_TRUE(clickWindow(*icon, 1));
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return leftClicks == 1; }));
    EXPECT_FALSE(menu.isVisible());

    ASSERT_TRUE(clickWindow(*icon, 3));
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return menu.isVisible(); }));
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(leftClicks, 1);
    menu.close();
}

// Someone clicking quickly to show the panel and hide it again: the second
// press of a double click is a left click of its own.
TEST_F(StatusItemTrayTest, EachPressOfADoubleClickIsALeftClick)
{
    auto host = std::make_unique<SystemTrayStatusItemHost>();
    int leftClicks = 0;
    host->onLeftClick = [&] { ++leftClicks; };
    host->setImage(*DrawnStatusImages().image("0", false));
    host->setVisible(true);
    const std::optional<xcb_window_t> icon = settledIcon();
    ASSERT_TRUE(icon) << "the icon never settled in the tray";
    QWindow* window = windowOf(*icon);
    ASSERT_NE(window, nullptr);
    ReleaseCounter counter(*window);

    ASSERT_TRUE(clickWindow(*icon, 1, 2));
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return leftClicks == 2; })) << leftClicks << " left clicks";
    // Nothing more comes after the pair: a later click is handled after
    // anything the pair gave, and counts once.
    ASSERT_TRUE(clickWindow(*icon, 1));
    ASSERT_TRUE(Platform::runMainLoopUntil([&] { return counter.releases == 3; }));
    EXPECT_EQ(leftClicks, 3);
}

TEST_F(StatusItemTrayTest, IconIsEmbeddedInTheTray)
{
    auto host = std::make_unique<SystemTrayStatusItemHost>();
    host->setImage(*DrawnStatusImages().image("0", false));
    host->setVisible(true);
    EXPECT_TRUE(host->isVisible());

    auto embedded = [] { return embeddedWindow().has_value(); };
    EXPECT_TRUE(Platform::runMainLoopUntil(embedded, kTrayDeadline)) << "the icon's window never entered the tray";

    host->setVisible(false);
    EXPECT_TRUE(Platform::runMainLoopUntil([&] { return !embedded(); }, kTrayDeadline)) << "hiding left the icon in the tray";
}

} // namespace
} // namespace Tolvan
