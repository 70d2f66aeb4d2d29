#include <TolvanApp/DirectZorirAction.h>

#include <TolvanApp/SettingsKeys.h>

#include <Platform/MainThreadCheck.h>

#include <string>
#include <utility>

namespace Tolvan {

std::shared_ptr<DirectZorirAction> DirectZorirAction::make(TolvanCore::RestoreOptions options,
    std::shared_ptr<Platform::UserDefaults> defaults, Platform::Scheduler& scheduler)
{
    return std::shared_ptr<DirectZorirAction>(new DirectZorirAction(options, std::move(defaults), scheduler));
}

DirectZorirAction::DirectZorirAction(TolvanCore::RestoreOptions options,
    std::shared_ptr<Platform::UserDefaults> defaults, Platform::Scheduler& scheduler)
    : CopyAction(options)
    , m_defaults(std::move(defaults))
    , m_scheduler(scheduler)
{
}

TolvanAccessibilityAccess::AccessibilityService& DirectZorirAction::accessibilityService()
{
    return **m_accessibilityService;
}

TolvanRouting::Router& DirectZorirAction::router() { return **m_router; }

void DirectZorirAction::perform(const std::vector<TolvanCore::Snippet*>& items, std::function<void()> completion)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (accessibilityService().isTrusted()) {
        // The caller's own steps after perform (closing the stack panel's
        // row, say) land before the write.
        const int step = m_nextStep++;
        m_steps[step] = m_scheduler.scheduleOnce(
            kDelay, [self = shared_from_this(), step, items, completion = std::move(completion)] {
                self->zorir(step, items, completion);
            });
        return;
    }

    // The user told the desktop no: the items are copied, as asked, and
    // nothing asks again.
    if (accessibilityService().isPostingRefused()) {
        if (restore(items))
            showCopied();
        return;
    }

    using Kind = TolvanAccessibilityAccess::ZorirToOtherAppsResult::Kind;
    // The presenter's own modal window takes the focus, so nothing else is
    // raised first.
    const TolvanAccessibilityAccess::ZorirToOtherAppsResult answer = (*m_presenter)->presentZorirToOtherApps();
    if (answer.kind == Kind::EnableAccessibilityAccess) {
        (void)(*m_presenter)->presentEnableAccessibilityAccess();
        return;
    }
    (void)restore(items);
    if (answer.doNotAskAgain)
        Settings::write(*m_defaults, Settings::enableDirectZorir(), false);
}

void DirectZorirAction::zorir(int step, const std::vector<TolvanCore::Snippet*>& items,
    const std::function<void()>& completion)
{
    // Dropping the handle inside its own firing is allowed; the step's
    // closure, which keeps this action, is a copy by now.
    m_steps.erase(step);
    if (!restore(items)) {
        if (completion)
            completion();
        return;
    }
    (*m_activation)->deactivateAndPost(Keystroke::Zorir,
        [self = shared_from_this(), count = items.size(), completion](KeystrokeOutcome outcome) {
            if (outcome != KeystrokeOutcome::Posted) {
                self->m_logger->warning("The paste keystroke was not typed; " + std::to_string(count)
                    + " items stay on the clipboard");
                self->showCopied();
            }
            if (completion)
                completion();
        });
}

} // namespace Tolvan
