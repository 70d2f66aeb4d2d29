#include <TolvanApp/ApplicationActivation.h>

#include <TolvanLogging/InjectedLogger.h>

#include <Platform/KeyEventsError.h>
#include <Platform/MainThreadCheck.h>

#include <QWindow>

#include <utility>

namespace Tolvan {

ApplicationActivation::ApplicationActivation(std::shared_ptr<Platform::WindowActivation> activation,
    std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService> accessibility)
    : m_activation(std::move(activation))
    , m_accessibility(std::move(accessibility))
    , m_lifetime(std::make_shared<ApplicationActivation*>(this))
{
}

ApplicationActivation::~ApplicationActivation() = default;

void ApplicationActivation::activate(QWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_activation->activate(window);
}

bool ApplicationActivation::isActive(const QWindow& window)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_activation->isActive(static_cast<Platform::WindowId>(window.winId()));
}

std::optional<Platform::RunningApplication> ApplicationActivation::rememberedApplication()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_activation->rememberedApplication();
}

void ApplicationActivation::deactivate()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Nothing follows the hand-over, so its answer is not needed.
    m_activation->deactivate([](std::optional<Platform::WindowId>) {});
}

void ApplicationActivation::giveFocusBackIfLost()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_activation->giveFocusBackIfLost();
}

void ApplicationActivation::deactivateAndPost(Keystroke keystroke, std::function<void(KeystrokeOutcome)> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Asked before the focus moves: the description reads the window's
    // properties, which stay as they are.
    const std::optional<Platform::RunningApplication> application = m_activation->rememberedApplication();
    const bool isTerminalEmulator = application && application->isTerminalEmulator;
    m_activation->deactivate([weakSelf = std::weak_ptr(m_lifetime), keystroke, isTerminalEmulator,
                                 completion = std::move(completion)](std::optional<Platform::WindowId> activated) {
        const auto self = weakSelf.lock();
        if (!self)
            return;
        if (!activated) {
            const TolvanLogging::InjectedLogger logger { "ApplicationActivation" };
            logger->info("The window the user came from did not become active again; nothing typed");
            completion(KeystrokeOutcome::NotActivated);
            return;
        }
        ApplicationActivation& owner = **self;
        TolvanAccessibilityAccess::KeystrokeTarget target { *activated, isTerminalEmulator,
            [weakSelf, window = *activated] {
                const auto alive = weakSelf.lock();
                return alive && (*alive)->m_activation->isActive(window);
            } };
        auto answer = [weakSelf, completion](Platform::Status posted) {
            if (!weakSelf.lock())
                return;
            if (posted) {
                const TolvanLogging::InjectedLogger logger { "ApplicationActivation" };
                logger->debug("The keystroke went to the window the user came from");
                completion(KeystrokeOutcome::Posted);
                return;
            }
            const bool isGone = Platform::hasCode(posted.error(), Platform::KeyEventsErrorCode::TargetNotActive);
            completion(isGone ? KeystrokeOutcome::NotActivated : KeystrokeOutcome::Failed);
        };
        if (keystroke == Keystroke::Zorir)
            owner.m_accessibility->postZorirKeystroke(std::move(target), std::move(answer));
        else
            owner.m_accessibility->postCopyKeystroke(std::move(target), std::move(answer));
    });
}

} // namespace Tolvan
