/*
 * Gives the onboarding tests a fixture whose services are fakes and whose time stands still until
 * moved. Code run inside withFakes() resolves analytics, sync, cloud and the main scheduler to the
 * fixture's own objects, so a test can set them up beforehand and read them afterwards. The
 * analytics and sync fakes write into one shared journal, which keeps the order of calls across
 * both.
 */
#pragma once

#include <TolvanOnboarding/DIRegistrations.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanAnalytics/DIRegistrations.h>
#include <TolvanCore/SyncManager.h>
#include <TolvanDI/DI.h>

#include <Platform/CloudContainer.h>
#include "ManualAnimationTimebase.h"

#include "FakeClock.h"
#include "ManualScheduler.h"

#include <memory>
#include <string>
#include <vector>

namespace TolvanOnboarding::Testing {

// What the fakes were asked, in order.
using Journal = std::vector<std::string>;

class RecordingAnalytics final : public TolvanAnalytics::Analytics {
public:
    explicit RecordingAnalytics(Journal& journal)
        : m_journal(journal)
    {
    }
    void setUserID(const std::string&) override { }
    void setUserProperties(const TolvanAnalytics::AnalyticsProperties&) override { }
    void log(const TolvanAnalytics::AnalyticsEvent& event) override { m_journal.push_back("log " + event.name); }

private:
    Journal& m_journal;
};

class RecordingSyncManager final : public TolvanCore::SyncManager {
public:
    explicit RecordingSyncManager(Journal& journal)
        : m_journal(journal)
    {
    }
    bool isEnabled() const override { return m_isEnabled; }
    // Each call is noted, including one that leaves the state as it was.
    void setEnabled(bool isEnabled) override
    {
        m_isEnabled = isEnabled;
        m_journal.push_back(isEnabled ? "setEnabled true" : "setEnabled false");
    }
    // The completion is dropped uncalled, so a caller that waits for the end of a sync gets no
    // answer.
    void sync(Completion) override { m_journal.push_back("sync"); }

private:
    Journal& m_journal;
    bool m_isEnabled { false };
};

// A sync server as the availability check sees it: an identity or none, and
// an account answer given at once or held until the test releases it.
class AvailabilityCloud final : public Platform::CloudContainer {
public:
    std::optional<QString> token { QStringLiteral("account") };
    Platform::CloudAccountStatus status { Platform::CloudAccountStatus::Available };
    std::optional<Platform::CloudError> error;
    bool answersLater { false };

    // Gives the held answers, oldest first.
    void answer()
    {
        // Taken out of the member before the calls, so a callback that asks again lands in the
        // emptied list and waits for the next answer(). With answersLater still set, two held and
        // one of them asking again, heldCount() is 1 afterwards. The clear() is there because a
        // moved-from vector's content is unspecified.
        auto held = std::move(m_held);
        m_held.clear();
        // status and error are read now, not when the question was asked, so a test can change
        // them in between.
        for (auto& callback : held)
            callback(status, error);
    }
    std::size_t heldCount() const { return m_held.size(); }

    std::optional<QString> identityToken() const override { return token; }
    void accountStatus(std::function<void(Platform::CloudAccountStatus, const std::optional<Platform::CloudError>&)>
            callback) override
    {
        if (answersLater)
            m_held.push_back(std::move(callback));
        else
            callback(status, error);
    }
    std::shared_ptr<Platform::CloudDatabase> privateDatabase() override { return nullptr; }
    std::unique_ptr<Platform::CloudNotificationRegistration> registerForChangeNotifications(std::function<void()>,
        std::function<void(const Platform::CloudError&)>) override
    {
        return nullptr;
    }

private:
    std::vector<std::function<void(Platform::CloudAccountStatus, const std::optional<Platform::CloudError>&)>> m_held;
};

// The services the screens resolve, replaced by fakes, with a manual main
// scheduler and a manual animation clock.
class OnboardingFixture {
protected:
    template<typename Body>
    void withFakes(Body&& body)
    {
        TolvanDI::DI::withMocks([&] {
            // The explicit return types turn the fake's pointer into the interface's. Each
            // resolution hands out the same object, the one the test holds.
            TolvanDI::DI::mock(TolvanAnalytics::analytics,
                [this]() -> std::shared_ptr<TolvanAnalytics::Analytics> { return analytics; });
            TolvanDI::DI::mock(TolvanCore::syncManager,
                [this]() -> std::shared_ptr<TolvanCore::SyncManager> { return syncManager; });
            TolvanDI::DI::mock(TolvanCore::cloudContainer,
                [this]() -> std::shared_ptr<Platform::CloudContainer> { return cloud; });
            // A bare pointer: the fixture keeps ownership of the scheduler and has to outlive
            // whoever resolved it.
            TolvanDI::DI::mock(onboardingMainScheduler, [this] { return static_cast<Platform::Scheduler*>(&scheduler); });
            body();
        });
    }

    // Declared first because the fakes below take a reference to it while being built; in the same
    // way clock has to come before scheduler.
    Journal journal;
    std::shared_ptr<RecordingAnalytics> analytics { std::make_shared<RecordingAnalytics>(journal) };
    std::shared_ptr<RecordingSyncManager> syncManager { std::make_shared<RecordingSyncManager>(journal) };
    std::shared_ptr<AvailabilityCloud> cloud { std::make_shared<AvailabilityCloud>() };
    Platform::FakeClock clock;
    Platform::ManualScheduler scheduler { clock };
    Platform::ManualAnimationTimebase timebase;
};

} // namespace TolvanOnboarding::Testing
