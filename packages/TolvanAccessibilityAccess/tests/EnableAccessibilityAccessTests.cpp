#include <TolvanAccessibilityAccess/EnableAccessibilityAccessView.h>

#include "AccessScreenTestSupport.h"
#include "DesktopSupportTable.h"
#include "SessionEnvironment.h"

#include <TolvanUI/TemplateTextView.h>

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace TolvanAccessibilityAccess {
namespace {

using Configuration = EnableAccessibilityAccessViewModel::Configuration;
using Result = EnableAccessibilityAccessResult;

const std::string kHelpPath = "/help/cant-zorir-to-other-apps-53";

std::string name(Result result) { return result == Result::Success ? "success" : "cancel"; }

// A shown screen on the fakes; the journal notes each completion.
class EnableScreenTest : public AccessScreenFixture, public testing::Test {
protected:
    template<typename Body>
    void withScreen(Configuration configuration, Body&& body)
    {
        withFakes([&] {
            EnableAccessibilityAccessViewModel viewModel(configuration, [this](Result result) {
                m_results.push_back(result);
                m_journal.push_back("done:" + name(result));
            }, m_scheduler);
            {
                EnableAccessibilityAccessView view(viewModel);
                view.resize(544, 680);
                view.show();
                view.activateWindow();
                ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
                body(viewModel, view);
            }
        });
    }

    void advance(double seconds) { m_scheduler.advance(Platform::Duration(seconds)); }

    std::vector<Result> m_results;
};

TEST_F(EnableScreenTest, AlreadyTrustedShowsTheMarkAndSucceedsOnceASecondLater)
{
    m_service->trust.send(true);
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        EXPECT_TRUE(view.grantedMark()->isVisible());
        EXPECT_FALSE(view.content()->isVisible());
        // The trust subscription is made first, so success comes before presented.
        EXPECT_EQ(eventNames(),
            (std::vector<std::string> { "enable_accessibility_access_success", "enable_accessibility_access_presented" }));
        // The poll ended with the grant, though the grant came at once.
        EXPECT_EQ(*m_service->liveSubscriptions, 0);

        advance(0.9);
        EXPECT_TRUE(m_results.empty());
        advance(0.1);
        EXPECT_EQ(m_results, std::vector<Result> { Result::Success });

        m_service->trust.send(false);
        m_service->trust.send(true);
        advance(2.0);
        EXPECT_EQ(m_results, std::vector<Result> { Result::Success });
        EXPECT_EQ(eventNames().size(), 2u);
    });
}

TEST_F(EnableScreenTest, AGrantWhileShownSucceedsOnceEvenAfterAnotherFlip)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        EXPECT_FALSE(view.grantedMark()->isVisible());
        EXPECT_EQ(*m_service->liveSubscriptions, 1);
        m_service->trust.send(true);
        EXPECT_TRUE(view.grantedMark()->isVisible());
        EXPECT_EQ(*m_service->liveSubscriptions, 0);
        m_service->trust.send(false);
        m_service->trust.send(true);
        advance(1.0);
        EXPECT_EQ(m_results, std::vector<Result> { Result::Success });
    });
}

TEST_F(EnableScreenTest, TheMainButtonOpensTheHelpPageAndTheHelpButtonFollowsThreeSecondsLater)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        // Post-event access counts as decided on Linux.
        EXPECT_EQ(view.mainButton()->text(), "Open Help Page");
        // An X11 session shows the picture, not the table of desktops.
        EXPECT_EQ(view.findChild<DesktopSupportTable*>(), nullptr);
        EXPECT_FALSE(view.helpButton()->isVisible());
        QTest::keyClick(&view, Qt::Key_Return);
        EXPECT_EQ(m_journal,
            (Journal { "event:enable_accessibility_access_presented", "event:enable_accessibility_access_initiated",
                "open:" + kHelpPath }));
        EXPECT_EQ(m_service->requests, 0);
        advance(2.9);
        EXPECT_FALSE(view.helpButton()->isVisible());
        advance(0.1);
        EXPECT_TRUE(view.helpButton()->isVisible());

        view.helpButton()->click();
        EXPECT_EQ(m_journal.back(), "open:" + kHelpPath);
        EXPECT_EQ(eventNames().back(), "enable_accessibility_access_issue");
        EXPECT_TRUE(m_results.empty());
    });
}

TEST_F(EnableScreenTest, AnUndecidedAccessIsRequestedAndTheButtonChangesOnTheNextTurn)
{
    m_service->postEventAccessDecided = false;
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        EXPECT_EQ(view.mainButton()->text(), "Allow Access");
        view.mainButton()->click();
        EXPECT_EQ(m_service->requests, 1);
        advance(0);
        EXPECT_EQ(view.mainButton()->text(), "Open Help Page");
        EXPECT_EQ(std::count_if(m_journal.begin(), m_journal.end(), [](const auto& e) { return e.starts_with("open:"); }),
            0);
    });
}

TEST_F(EnableScreenTest, OnWaylandItExplainsThatAnX11SessionIsNeeded)
{
    SessionEnvironment session = SessionEnvironment::wayland();
    for (const auto configuration : { Configuration::Regular, Configuration::Onboarding }) {
        m_journal.clear();
        withScreen(configuration, [&](EnableAccessibilityAccessViewModel& viewModel, EnableAccessibilityAccessView& view) {
            EXPECT_TRUE(viewModel.isX11SessionRequired());
            EXPECT_EQ(view.subtitle()->plainText(),
                "Tolvan keeps what you copy in this Wayland session, but this desktop does not let it type into "
                "Wayland applications: it pastes directly only into X11 ones. What works where:");
            // The table of desktops stands where the picture of a grant
            // would: no Wayland desktop offers one.
            EXPECT_NE(view.findChild<DesktopSupportTable*>(), nullptr);
            EXPECT_FALSE(view.grantedMark()->isVisible());
            view.mainButton()->click();
            EXPECT_EQ(m_journal.back(), "open:" + kHelpPath);
            advance(2.9);
            EXPECT_FALSE(view.helpButton()->isVisible());
            advance(0.1);
            EXPECT_TRUE(view.helpButton()->isVisible());
        });
    }
}

TEST_F(EnableScreenTest, InOnboardingEscapeSkipsWithCancel)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Onboarding, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        ASSERT_NE(view.skipButton(), nullptr);
        EXPECT_EQ(view.skipButton()->text(), "I'll Do It Later");
        QTest::keyClick(&view, Qt::Key_Escape);
        EXPECT_EQ(m_results, std::vector<Result> { Result::Cancel });
        EXPECT_EQ(*m_service->liveSubscriptions, 0);
        EXPECT_EQ(m_journal,
            (Journal { "event:enable_accessibility_access_presented", "event:enable_accessibility_access_cancelled",
                "done:cancel" }));
    });
}

TEST_F(EnableScreenTest, InTheRegularWindowEscapeDoesNothing)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        EXPECT_EQ(view.skipButton(), nullptr);
        QTest::keyClick(&view, Qt::Key_Escape);
        advance(5);
        EXPECT_TRUE(m_results.empty());
        EXPECT_EQ(eventNames(), std::vector<std::string> { "enable_accessibility_access_presented" });
    });
}

TEST_F(EnableScreenTest, EveryEventCarriesItsConfiguration)
{
    SessionEnvironment session = SessionEnvironment::x11();
    for (const auto& [configuration, expected] :
        { std::pair { Configuration::Regular, "regular" }, std::pair { Configuration::Onboarding, "onboarding" } }) {
        m_analytics->events.clear();
        withScreen(configuration, [&](EnableAccessibilityAccessViewModel& viewModel, EnableAccessibilityAccessView&) {
            viewModel.primaryAction();
            viewModel.reportIssue();
            viewModel.skip();
            m_service->trust.send(true);
            m_service->trust.send(false);
        });
        ASSERT_EQ(m_analytics->events.size(), 4u);
        for (const auto& event : m_analytics->events) {
            const TolvanAnalytics::AnalyticsProperties properties {
                { "configuration", TolvanAnalytics::AnalyticsPropertyValue(expected) } };
            EXPECT_EQ(event.properties, properties) << event.name;
        }
    }
}

TEST_F(EnableScreenTest, TheFrontApplicationIsFollowedWhileShown)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView&) {
        // Nothing to see but the log; the screen must just keep going.
        m_front->front.send(application("Notes"));
        m_front->front.send(std::nullopt);
        m_front->front.send(Platform::RunningApplication {});
        EXPECT_TRUE(m_results.empty());
    });
}

} // namespace
} // namespace TolvanAccessibilityAccess

namespace TolvanAccessibilityAccess {
namespace {

TEST_F(EnableScreenTest, TheIllustrationHasRoundedCorners)
{
    SessionEnvironment session = SessionEnvironment::x11();
    withScreen(Configuration::Regular, [&](EnableAccessibilityAccessViewModel&, EnableAccessibilityAccessView& view) {
        const QLabel* picture = nullptr;
        for (const auto* label : view.content()->findChildren<QLabel*>()) {
            if (label->pixmap().deviceIndependentSize() == QSizeF(368, 180))
                picture = label;
        }
        ASSERT_NE(picture, nullptr);
        const QImage image = picture->pixmap().toImage();
        EXPECT_EQ(qAlpha(image.pixel(1, 1)), 0);
        EXPECT_EQ(qAlpha(image.pixel(image.width() - 2, image.height() - 2)), 0);
        EXPECT_EQ(qAlpha(image.pixel(image.width() / 2, image.height() / 2)), 255);
        // As drawn: the window's colour shows through the corner.
        const QImage drawn = view.grab().toImage();
        const QPoint corner = picture->mapTo(&view, QPoint(1, 1));
        EXPECT_EQ(drawn.pixelColor(corner), view.palette().color(QPalette::Window)) << corner.x() << "," << corner.y();
    });
}

} // namespace
} // namespace TolvanAccessibilityAccess
