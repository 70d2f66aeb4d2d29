/*
 * Follows the What's New window through one shared log, so that the order of effects across
 * several objects can be checked. Analytics, the link opener and the window's transition are
 * replaced by versions that append a line each, and withModel() joins them to a real router, view
 * model and view. Building the view already logs the presentation, so that event comes first in
 * each expected list.
 */
#include <TolvanApp/Shell/WhatsNewViewModel.h>

#include "ShellTestSupport.h"

#include <TolvanRouting/DIRegistrations.h>
#include <TolvanRouting/Router.h>
#include <TolvanRouting/Transition.h>


#include <QPushButton>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace Tolvan {
namespace {

using ShellTesting::EventLog;
using testing::ElementsAre;

// Notes each close of the window's content.
class LoggingTransition final : public TolvanRouting::Transition {
public:
    explicit LoggingTransition(EventLog& log)
        : m_log(log)
    {
    }
    bool isAnimated() const override { return false; }
    void setAnimated(bool) override { }
    void open(QWidget*, QWidget*, TolvanRouting::Completion completion) override
    {
        if (completion)
            completion();
    }
    void close(QWidget*, TolvanRouting::Completion completion) override
    {
        // Logged before the completion runs, so whatever the completion logs comes after it.
        m_log.push_back("window closed");
        if (completion)
            completion();
    }

private:
    EventLog& m_log;
};

// Notes each link as it is handed on.
class LoggingURLOpener final : public TolvanRouting::URLOpener {
public:
    explicit LoggingURLOpener(EventLog& log)
        : m_log(log)
    {
    }
    bool openURL(const QUrl& url) override
    {
        m_log.push_back("open " + url.toString().toStdString());
        // Reports success without opening anything.
        return true;
    }

private:
    EventLog& m_log;
};

class WhatsNewTest : public testing::Test {
protected:
    template<typename Body>
    void withModel(const QUrl& link, Body&& body)
    {
        // The mocks are set before the view model is built, because the presentation is logged by
        // the time the body starts.
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(TolvanAnalytics::analytics, [this]() -> std::shared_ptr<TolvanAnalytics::Analytics> {
                return std::make_shared<ShellTesting::RecordingAnalytics>(log);
            });
            TolvanDI::DI::mock(TolvanRouting::urlOpener, [this]() -> std::shared_ptr<TolvanRouting::URLOpener> {
                return std::make_shared<LoggingURLOpener>(log);
            });
            auto router = std::make_shared<TolvanRouting::Router>(std::make_shared<LoggingTransition>(log));
            QWidget content;
            router->setRootViewController(&content);
            // Declared last and so destroyed first, while the router and its content widget still
            // exist. The log belongs to the fixture and outlives them all.
            WhatsNewView view(std::make_unique<WhatsNewViewModel>(router, link));
            body(view);
        });
    }
    EventLog log;
};

TEST_F(WhatsNewTest, ContinueOnlyCloses)
{
    withModel(QUrl(), [&](WhatsNewView& view) {
        EXPECT_THAT(log, ElementsAre("event whats_new_presented"));
        EXPECT_FALSE(view.viewModel().canRate());
        const auto buttons = view.findChildren<QPushButton*>();
        // An empty link makes canRate() false and leaves Continue as the only button, so front()
        // below is sure to be that one.
        ASSERT_EQ(buttons.size(), 1) << "no store link in this build: no rate button";
        buttons.front()->click();
        EXPECT_THAT(log, ElementsAre("event whats_new_presented", "window closed"));
    });
}

TEST_F(WhatsNewTest, RateOpensTheLinkClosesThenLogs)
{
    withModel(QUrl("https://reviews.example.org/tolvan"), [&](WhatsNewView& view) {
        EXPECT_EQ(view.findChildren<QPushButton*>().size(), 2);
        view.viewModel().rate();
        // The request is logged last, once the window has closed.
        EXPECT_THAT(log, ElementsAre("event whats_new_presented", "open https://reviews.example.org/tolvan",
                             "window closed", "event whats_new_review_requested"));
    });
}

} // namespace
} // namespace Tolvan
