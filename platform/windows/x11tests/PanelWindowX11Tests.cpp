#include <Platform/PanelWindow.h>

#include <MainLoop.h>

#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

using namespace Platform;

namespace {

// The states must be on the window when it maps (the window manager reads
// them then), and again on the next show, which maps it anew.
TEST(PanelWindowX11Test, EveryShowCarriesThePanelStates)
{
    QWidget window;
    makeFloatingPanel(window);
    window.resize(200, 40);
    // The window manager keeps "sticky" as the all-desktops number (openbox
    // drops the state itself), so that is what is checked for it.
    const QStringList expected { "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER", "_NET_WM_STATE_ABOVE" };
    for (int show = 0; show < 2; ++show) {
        window.show();
        // The window manager sets the states when it manages the window, some
        // time after Qt calls it visible; under load that takes a while.
        const auto carriesAll = [&] {
            const QStringList states = netWmStates(window);
            return std::all_of(expected.begin(), expected.end(), [&](const QString& state) { return states.contains(state); })
                && netWmDesktop(window) == std::optional<std::uint32_t>(0xFFFFFFFF);
        };
        // Until the window is exposed, what is read may be our own write that
        // the window manager is yet to drop with the earlier withdrawal.
        ASSERT_TRUE(runMainLoopUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); },
            kWindowManagerDeadline));
        runMainLoopUntil(carriesAll, kWindowManagerDeadline);
        const QStringList states = netWmStates(window);
        for (const QString& state : expected)
            EXPECT_TRUE(states.contains(state)) << "show " << show << " lacks " << state.toStdString();
        EXPECT_EQ(netWmDesktop(window), std::optional<std::uint32_t>(0xFFFFFFFF)) << "show " << show;
        window.hide();
        drainMainQueue();
    }
}

} // namespace
