/*
 * Holds the introduction screen's logic apart from its widgets: it logs the screen's appearance
 * and button tap, and asks for the next screen. The view model reaches navigation through a
 * context passed in with the tap, which forwards to the main presentation context over a weak
 * pointer. If that context is gone, the calls do nothing and no next screen is reported.
 */
#include <TolvanOnboarding/IntroductionViewModel.h>

#include <TolvanOnboarding/MainPresentationContext.h>

#include <TolvanAnalytics/DIRegistrations.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanOnboarding {

TolvanAnalytics::AnalyticsEvent onboardingEvent(ScreenID screenID, const std::string& action,
    TolvanAnalytics::AnalyticsProperties properties)
{
    // The middle part is the screen's raw value, so the introduction with "next_tap" gives
    // "onboarding_intro_next_tap". Changing a raw value therefore renames the events too.
    return { "onboarding_" + rawValue(screenID).toStdString() + "_" + action, std::move(properties) };
}

const TolvanAnalytics::AnalyticsEvent& introductionPresentedEvent()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for callers.
    static const auto event = onboardingEvent(ScreenID::introduction, "presented");
    return event;
}

const TolvanAnalytics::AnalyticsEvent& introductionNextTapEvent()
{
    static const auto event = onboardingEvent(ScreenID::introduction, "next_tap");
    return event;
}

IntroductionAnalyticsImpl::IntroductionAnalyticsImpl()
    : m_analytics(TolvanAnalytics::analytics)
{
}

void IntroductionAnalyticsImpl::logPresented() { m_analytics->log(introductionPresentedEvent()); }

void IntroductionAnalyticsImpl::logNextTap() { m_analytics->log(introductionNextTapEvent()); }

IntroductionPresentationContextImpl::IntroductionPresentationContextImpl(
    std::weak_ptr<MainPresentationContext> presentationContext)
    : m_presentationContext(std::move(presentationContext))
{
}

bool IntroductionPresentationContextImpl::hasNextScreen() const
{
    // The locked pointer keeps the context alive until the call returns, even if its last other
    // owner lets go meanwhile.
    const auto context = m_presentationContext.lock();
    return context && context->hasNextScreen();
}

void IntroductionPresentationContextImpl::showNextScreen()
{
    if (const auto context = m_presentationContext.lock())
        context->showNextScreen();
}

void IntroductionPresentationContextImpl::finish()
{
    if (const auto context = m_presentationContext.lock())
        context->finish();
}

IntroductionViewModel::IntroductionViewModel(ScreenID screenID, QIcon icon, QString title,
    std::optional<QString> subtitle, QString primaryButtonTitle, std::shared_ptr<IntroductionAnalytics> analytics)
    : m_screenID(screenID)
    , m_icon(std::move(icon))
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
    , m_primaryButtonTitle(std::move(primaryButtonTitle))
    , m_analytics(std::move(analytics))
{
}

void IntroductionViewModel::didAppear()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_analytics->logPresented();
}

void IntroductionViewModel::primaryButtonTapped(IntroductionPresentationContext& context)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Logged before moving on, because showNextScreen may close the window when no screen follows.
    m_analytics->logNextTap();
    context.showNextScreen();
}

} // namespace TolvanOnboarding
