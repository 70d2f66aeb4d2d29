#pragma once

#include <TolvanOnboarding/IntroductionPresentationContext.h>
#include <TolvanOnboarding/ScreenID.h>

#include <TolvanAnalytics/Analytics.h>
#include <TolvanDI/Injected.h>

#include <Platform/Published.h>

#include <QIcon>
#include <QString>

#include <memory>
#include <optional>

namespace TolvanOnboarding {

// Where the introduction's two events go.
class IntroductionAnalytics {
public:
    virtual ~IntroductionAnalytics() = default;
    virtual void logPresented() = 0;
    virtual void logNextTap() = 0;
};

// "onboarding_", the screen's raw id, "_" and the action: the name of every
// onboarding event.
TolvanAnalytics::AnalyticsEvent onboardingEvent(ScreenID screenID, const std::string& action,
    TolvanAnalytics::AnalyticsProperties properties = {});
// "onboarding_intro_presented" and "onboarding_intro_next_tap", made once.
const TolvanAnalytics::AnalyticsEvent& introductionPresentedEvent();
const TolvanAnalytics::AnalyticsEvent& introductionNextTapEvent();

// Logs the two events to the container's analytics, resolved on first use.
class IntroductionAnalyticsImpl final : public IntroductionAnalytics {
public:
    IntroductionAnalyticsImpl();

    // IntroductionAnalytics
    void logPresented() override;
    void logNextTap() override;

private:
    TolvanDI::Injected<std::shared_ptr<TolvanAnalytics::Analytics>> m_analytics;
};

// What the introduction screen shows and does. The published texts are set
// once by the maker; the view draws from them. The events keep the "intro"
// id whatever `screenID` is. Main thread only; shared by the flow's screen
// list and the screen's view.
class IntroductionViewModel {
public:
    IntroductionViewModel(ScreenID screenID, QIcon icon, QString title, std::optional<QString> subtitle,
        QString primaryButtonTitle, std::shared_ptr<IntroductionAnalytics> analytics);
    virtual ~IntroductionViewModel() = default;
    IntroductionViewModel(const IntroductionViewModel&) = delete;
    IntroductionViewModel& operator=(const IntroductionViewModel&) = delete;

    ScreenID screenID() const { return m_screenID; }
    Platform::Published<QIcon>& icon() { return m_icon; }
    Platform::Published<QString>& title() { return m_title; }
    Platform::Published<std::optional<QString>>& subtitle() { return m_subtitle; }
    Platform::Published<QString>& primaryButtonTitle() { return m_primaryButtonTitle; }
    IntroductionAnalytics& analytics() { return *m_analytics; }

    // Each showing of the screen.
    virtual void didAppear();
    // Logs the tap first, then moves the flow on through `context`.
    virtual void primaryButtonTapped(IntroductionPresentationContext& context);

private:
    const ScreenID m_screenID;
    Platform::Published<QIcon> m_icon;
    Platform::Published<QString> m_title;
    Platform::Published<std::optional<QString>> m_subtitle;
    Platform::Published<QString> m_primaryButtonTitle;
    const std::shared_ptr<IntroductionAnalytics> m_analytics;
};

} // namespace TolvanOnboarding
