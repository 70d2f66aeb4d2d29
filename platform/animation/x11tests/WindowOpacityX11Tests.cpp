#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>

#include <MainLoop.h>

#include <QProcess>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace Platform;

namespace {

// The window's opacity as the X server holds it, read by xprop: the line
// "_NET_WM_WINDOW_OPACITY(CARDINAL) = <value>", or nothing when unset.
QString opacityProperty(WId window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
        { QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_WINDOW_OPACITY") });
    if (!xprop.waitForFinished(5000))
        return QStringLiteral("xprop did not finish");
    return QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
}

// A window fading out on the system frame clock: the X server sees the
// opacity go down frame by frame and end at 0. The waits are limits only.
TEST(WindowOpacityX11Test, AFadeReachesTheXServerFrameByFrame)
{
    QWidget window;
    window.resize(120, 80);
    window.show();
    // The property lives on the native window whether or not the window
    // manager has mapped it yet.
    ASSERT_NE(window.winId(), 0u);
    EXPECT_TRUE(opacityProperty(window.winId()).contains(QStringLiteral("not found")))
        << "an opaque window carries no opacity";

    std::set<double> seen;
    bool done = false;
    AnimationContext::runAnimationGroup(
        [&](AnimationContext& context) {
            context.setDuration(0.4);
            context.setAllowsImplicitAnimation(true);
            setWindowOpacity(window, 0.0);
            setAnimatedValue<double>(window, "probe", 0, 1, [&](const double&) { seen.insert(window.windowOpacity()); });
        },
        [&] { done = true; });
    ASSERT_TRUE(runMainLoopUntil([&] { return done; }));
    EXPECT_EQ(window.windowOpacity(), 0.0);
    EXPECT_GE(std::count_if(seen.begin(), seen.end(), [](double value) { return value > 0.0 && value < 1.0; }), 1)
        << "frames in between show in-between opacities";
    // Qt sends its X requests when the event loop next waits.
    const QString cleared = QStringLiteral("_NET_WM_WINDOW_OPACITY(CARDINAL) = 0");
    QString property;
    EXPECT_TRUE(runMainLoopUntil([&] {
        property = opacityProperty(window.winId());
        return property == cleared;
    })) << "the X server holds " << property.toStdString();
}

} // namespace
