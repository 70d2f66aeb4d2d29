#include <TolvanAccessibilityAccess/AccessibilityAccessPresenter.h>
#include <TolvanAccessibilityAccess/AlertContentHostingView.h>
#include <TolvanAccessibilityAccess/EnableAccessibilityAccessView.h>
#include <TolvanAccessibilityAccess/ZorirToOtherAppsView.h>

#include "AccessScreenTestSupport.h"
#include "SessionEnvironment.h"

#include <Platform/AppearanceOverride.h>

#include <TolvanUI/Window.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace TolvanAccessibilityAccess {
namespace {

// Runs `act` on the modal window once it is shown and active, from inside
// the presenter's modal run.
void whenModalIsActive(std::function<void(TolvanUI::Window&)> act)
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        auto* window = qobject_cast<TolvanUI::Window*>(QApplication::activeModalWidget());
        if (!window || !window->isActiveWindow())
            return;
        timer->stop();
        timer->deleteLater();
        act(*window);
    });
    timer->start();
}

template<typename View>
View* screen(TolvanUI::Window& window)
{
    QWidget* content = window.contentView();
    if (auto* view = qobject_cast<View*>(content))
        return view;
    return content ? content->findChild<View*>() : nullptr;
}

class PresenterTest : public AccessScreenFixture, public testing::Test {};

TEST_F(PresenterTest, ReturnOnTheZorirWindowEnables)
{
    withFakes([&] {
        AccessibilityAccessPresenterImpl presenter;
        whenModalIsActive([](TolvanUI::Window& window) {
            EXPECT_FALSE(window.styleMask().testFlag(TolvanUI::StyleMaskBit::Closable));
            EXPECT_TRUE(window.isTitleHidden());
            QWidget* content = window.contentView();
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->width(), 280);
            screen<ZorirToOtherAppsView>(window)->doNotAskAgainBox()->click();
            QTest::keyClick(&window, Qt::Key_Return);
        });
        EXPECT_EQ(presenter.presentZorirToOtherApps(), ZorirToOtherAppsResult::enableAccessibilityAccess());
    });
}

TEST_F(PresenterTest, EscapeOnTheZorirWindowCopiesWithTheBoxState)
{
    withFakes([&] {
        AccessibilityAccessPresenterImpl presenter;
        for (const bool ticked : { false, true }) {
            whenModalIsActive([ticked](TolvanUI::Window& window) {
                if (ticked)
                    screen<ZorirToOtherAppsView>(window)->doNotAskAgainBox()->click();
                QTest::keyClick(&window, Qt::Key_Escape);
            });
            EXPECT_EQ(presenter.presentZorirToOtherApps(), ZorirToOtherAppsResult::copyToClipboard(ticked));
        }
        EXPECT_EQ(m_analytics->events.size(), 2u);
    });
}

TEST_F(PresenterTest, AnAlreadyTrustedEnableWindowClosesItselfWithSuccess)
{
    m_service->trust.send(true);
    SessionEnvironment session = SessionEnvironment::x11();
    withFakes([&] {
        AccessibilityAccessPresenterImpl presenter;
        bool sawMark = false;
        whenModalIsActive([&](TolvanUI::Window& window) {
            QWidget* content = window.contentView();
            ASSERT_NE(content, nullptr);
            EXPECT_EQ(content->size(), QSize(544, 680));
            EXPECT_TRUE(window.styleMask().testFlag(TolvanUI::StyleMaskBit::Closable));
            sawMark = screen<EnableAccessibilityAccessView>(window)->grantedMark()->isVisible();
            // Escape is bound to nothing here.
            QTest::keyClick(&window, Qt::Key_Escape);
        });
        QElapsedTimer elapsed;
        elapsed.start();
        EXPECT_EQ(presenter.presentEnableAccessibilityAccess(), EnableAccessibilityAccessResult::Success);
        EXPECT_GE(elapsed.elapsed(), 950);
        EXPECT_TRUE(sawMark);
    });
}

TEST(AlertContentHostingViewTest, APaletteSwitchFlipsBetweenVibrantLightAndDark)
{
    const QPalette original = QApplication::palette();
    auto* hosted = new QWidget;
    AlertContentHostingView hosting(hosted);
    const auto switchTo = [](Platform::AppearanceName name) {
        QApplication::setPalette(Platform::overridePalette(Platform::Appearance(name)));
        QCoreApplication::processEvents();
    };
    switchTo(Platform::AppearanceName::Aqua);
    EXPECT_EQ(Platform::appearanceOverride(hosted), Platform::AppearanceName::VibrantLight);
    switchTo(Platform::AppearanceName::DarkAqua);
    EXPECT_EQ(Platform::appearanceOverride(hosted), Platform::AppearanceName::VibrantDark);
    switchTo(Platform::AppearanceName::Aqua);
    EXPECT_EQ(Platform::appearanceOverride(hosted), Platform::AppearanceName::VibrantLight);
    QApplication::setPalette(original);
}

} // namespace
} // namespace TolvanAccessibilityAccess
