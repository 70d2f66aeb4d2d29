/*
 * Checks that the About and Settings routes each keep at most one window: showing again reuses the
 * open one, and showing after a close makes a new one. Each route is given a factory that counts
 * its calls, so reuse is seen both in the window pointer and in the count. A separate test builds
 * the About view directly and reads its labels.
 */
#include <TolvanApp/AppConfiguration.h>
#include <TolvanApp/Tray/AboutView.h>
#include <TolvanApp/Tray/AppRoutes.h>

#include <TolvanRouting/EmptyTransition.h>
#include <TolvanRouting/WindowTransition.h>

#include <MainLoop.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

namespace Tolvan {
namespace {

// The application's router, rooted in a plain widget, as the process has it.
class AppRoutesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Without animation a transition has nothing to wait for, so the tests can look at the
        // window right after showing it.
        auto transition = std::make_shared<TolvanRouting::EmptyTransition>();
        transition->setAnimated(false);
        appRouter = std::make_shared<TolvanRouting::Router>(transition);
        appRouter->setRootViewController(&root);
    }

    // Declared before the router, which is given its address, so it outlives the fixture's hold on
    // the router.
    QWidget root;
    std::shared_ptr<TolvanRouting::Router> appRouter;
};

TEST_F(AppRoutesTest, AboutTwiceGivesOneWindowAndAfterClosingANewOne)
{
    int made = 0;
    AboutRouteImpl route(
        [&](TolvanRouting::Router& aboutRouter) {
            ++made;
            return AppWindowFactory::placeholders().makeAboutView(aboutRouter);
        },
        appRouter);
    route.showAbout();
    QWidget* first = route.window();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->windowTitle(), "About Tolvan");
    EXPECT_NE(first->findChild<AboutView*>(), nullptr);

    route.showAbout();
    EXPECT_EQ(route.window(), first);
    EXPECT_EQ(made, 1);

    first->close();
    // Lets work queued by the close run before the route is asked for its window.
    Platform::drainMainQueue();
    EXPECT_EQ(route.window(), nullptr);
    route.showAbout();
    EXPECT_EQ(made, 2);
    ASSERT_NE(route.window(), nullptr);
    EXPECT_TRUE(route.window()->isVisible());
}

TEST_F(AppRoutesTest, SettingsTwiceGivesOneWindowAndAfterClosingANewOne)
{
    int made = 0;
    SettingsRouteImpl route([&] {
        ++made;
        return AppWindowFactory::placeholders().makeSettingsWindow();
    });
    route.showSettings();
    QWidget* shown = route.window();
    ASSERT_NE(shown, nullptr);
    // A QPointer turns null when its widget is deleted, so the deletion can be checked without
    // touching freed memory.
    QPointer<QWidget> first(shown);
    EXPECT_EQ(shown->windowTitle(), "Settings");
    EXPECT_TRUE(shown->isVisible());
    route.showSettings();
    EXPECT_EQ(route.window(), shown);
    EXPECT_EQ(made, 1);

    shown->close();
    // Qt delivers deferred deletions from the event loop, and none is running here, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    route.showSettings();
    EXPECT_EQ(made, 2);
    EXPECT_NE(route.window(), nullptr);
}

TEST(AboutViewTest, ShowsTheNameTheVersionWithItsBuildAndTheCopyright)
{
    TolvanRouting::DummyRouter router;
    QCoreApplication::setApplicationVersion("2.4.1");
    AboutView view { AboutViewModel(router) };
    // The version is shared by the whole process, so it is cleared for later tests. The label is
    // read after this and must hold the text from when the view was built.
    QCoreApplication::setApplicationVersion(QString());
    const auto* name = view.findChild<QLabel*>("name");
    const auto* version = view.findChild<QLabel*>("version");
    const auto* icon = view.findChild<QLabel*>("icon");
    ASSERT_TRUE(name && version && icon);
    EXPECT_EQ(name->text(), "Tolvan");
    EXPECT_EQ(version->text(), "Version 2.4.1 (" + AppConfiguration::bundleVersion() + ")");
    EXPECT_FALSE(icon->pixmap().isNull());
    const auto* copyright = view.findChild<QLabel*>("copyright");
    if (const auto line = AppConfiguration::copyright())
        EXPECT_TRUE(copyright && copyright->text() == *line);
    else
        EXPECT_EQ(copyright, nullptr);
}

} // namespace
} // namespace Tolvan
