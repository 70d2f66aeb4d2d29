#pragma once

#include <TolvanAccessibilityAccess/AccessibilityService.h>
#include <TolvanAccessibilityAccess/DIRegistrations.h>
#include <TolvanAccessibilityAccess/FrontApplications.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanRouting/URLRoute.h>

#include <Platform/CurrentValueSubject.h>
#include <Platform/Publishers.h>

#include <TolvanDI/DI.h>

#include <FakeClock.h>
#include <ManualScheduler.h>

#include <QUrl>

#include <memory>
#include <string>
#include <vector>

namespace TolvanAccessibilityAccess {

// What happened, in order, across the fakes and the screens' completions:
// "event:<name>" for analytics, "open:<url>" for the router, "done:<result>"
// for a completion.
using Journal = std::vector<std::string>;

class RecordingAnalytics final : public TolvanAnalytics::Analytics {
public:
    explicit RecordingAnalytics(Journal& journal)
        : m_journal(journal)
    {
    }
    std::vector<TolvanAnalytics::AnalyticsEvent> events;

    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent& event) override
    {
        events.push_back(event);
        m_journal.push_back("event:" + event.name);
    }

private:
    Journal& m_journal;
};

class RecordingRoute final : public TolvanRouting::URLRoute {
public:
    explicit RecordingRoute(Journal& journal)
        : m_journal(journal)
    {
    }
    void open(const QUrl& url) override { m_journal.push_back("open:" + url.path().toStdString()); }

private:
    Journal& m_journal;
};

// Trust as the test sets it; each subscription gets the state, then each
// change. Counts live subscriptions so a test sees the poll end.
class FakeAccessibilityService final : public AccessibilityService {
public:
    Platform::CurrentValueSubject<bool> trust { false };
    bool postEventAccessDecided { true };
    int requests { 0 };
    std::shared_ptr<int> liveSubscriptions = std::make_shared<int>(0);

    bool isTrusted() const override { return trust.value(); }
    Platform::Publisher<bool> trustStatusPublisher() const override
    {
        auto upstream = trust.publisher();
        auto live = liveSubscriptions;
        return Platform::Publisher<bool>([upstream, live](Platform::Subscriber<bool> subscriber) {
            ++*live;
            auto inner = std::make_shared<Platform::AnyCancellable>(upstream.subscribe(std::move(subscriber)));
            return Platform::AnyCancellable([inner, live] {
                inner->cancel();
                --*live;
            });
        });
    }
    bool isPostEventAccessDecided() const override { return postEventAccessDecided; }
    void requestAccess() override { ++requests; }
    Platform::Status postCopyKeystroke() override { return {}; }
    Platform::Status postZorirKeystroke() override { return {}; }
    void postCopyKeystroke(KeystrokeTarget, KeystrokeCompletion completion) override { completion({}); }
    void postZorirKeystroke(KeystrokeTarget, KeystrokeCompletion completion) override { completion({}); }
};

class FakeFrontApplications final : public FrontApplications {
public:
    std::optional<Platform::RunningApplication> menuBarOwner;
    Platform::CurrentValueSubject<std::optional<Platform::RunningApplication>> front { std::nullopt };

    std::optional<Platform::RunningApplication> menuBarOwningApplication() const override { return menuBarOwner; }
    Platform::Publisher<std::optional<Platform::RunningApplication>> frontApplicationPublisher() const override
    {
        return front.publisher();
    }
};

inline Platform::RunningApplication application(const QString& name)
{
    Platform::RunningApplication result;
    result.bundleIdentifier = QStringLiteral("org.example.") + name;
    result.localizedName = name;
    return result;
}

// The fakes the screens resolve from the container, with a manual scheduler
// for their delayed steps.
class AccessScreenFixture {
protected:
    template<typename Body>
    void withFakes(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            TolvanDI::DI::mock(TolvanAnalytics::analytics, [this] { return m_analytics; });
            TolvanDI::DI::mock(accessibilityService, [this] { return m_service; });
            TolvanDI::DI::mock(urlRoute, [this]() -> std::shared_ptr<TolvanRouting::URLRoute> {
                return std::make_shared<RecordingRoute>(m_journal);
            });
            TolvanDI::DI::mock(frontApplications, [this] { return m_front; });
            body();
        });
    }

    std::vector<std::string> eventNames() const
    {
        std::vector<std::string> names;
        for (const auto& event : m_analytics->events)
            names.push_back(event.name);
        return names;
    }

    Journal m_journal;
    std::shared_ptr<RecordingAnalytics> m_analytics = std::make_shared<RecordingAnalytics>(m_journal);
    std::shared_ptr<FakeAccessibilityService> m_service = std::make_shared<FakeAccessibilityService>();
    std::shared_ptr<FakeFrontApplications> m_front = std::make_shared<FakeFrontApplications>();
    Platform::FakeClock m_clock;
    Platform::ManualScheduler m_scheduler { m_clock };
};

} // namespace TolvanAccessibilityAccess
