#include <TolvanApp/AppConfiguration.h>
#include <TolvanApp/Settings/AboutView.h>
#include <TolvanApp/Settings/SettingsWindows.h>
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
        auto transition = std::make_shared<TolvanRouting::EmptyTransition>();
        transition->setAnimated(false);
        appRouter = std::make_shared<TolvanRouting::Router>(transition);
        appRouter->setRootViewController(&root);
    }

    QWidget root;
    std::shared_ptr<TolvanRouting::Router> appRouter;
};

TEST_F(AppRoutesTest, AboutTwiceGivesOneWindowAndAfterClosingANewOne)
{
    int made = 0;
    AboutRouteImpl route(
        [&](TolvanRouting::Router& aboutRouter) {
            ++made;
            return makeAboutContent(aboutRouter);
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
    Platform::drainMainQueue();
    EXPECT_EQ(route.window(), nullptr);
    route.showAbout();
    EXPECT_EQ(made, 2);
    QWidget* second = route.window();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
}

TEST_F(AppRoutesTest, SettingsTwiceGivesOneWindowAndAfterClosingANewOne)
{
    int made = 0;
    SettingsRouteImpl route([&] {
        ++made;
        auto window = std::make_unique<QWidget>();
        window->setWindowTitle("Settings");
        return window;
    });
    route.showSettings();
    QWidget* shown = route.window();
    ASSERT_NE(shown, nullptr);
    QPointer<QWidget> first(shown);
    EXPECT_EQ(shown->windowTitle(), "Settings");
    EXPECT_TRUE(shown->isVisible());
    route.showSettings();
    EXPECT_EQ(route.window(), shown);
    EXPECT_EQ(made, 1);

    shown->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    route.showSettings();
    EXPECT_EQ(made, 2);
    EXPECT_NE(route.window(), nullptr);
}

} // namespace
} // namespace Tolvan
