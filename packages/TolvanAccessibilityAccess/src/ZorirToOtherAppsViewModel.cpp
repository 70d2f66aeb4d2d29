#include <TolvanAccessibilityAccess/ZorirToOtherAppsViewModel.h>

#include <TolvanAnalytics/DIRegistrations.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanAccessibilityAccess {

std::string ZorirToOtherAppsResult::description() const
{
    if (kind == Kind::EnableAccessibilityAccess)
        return "enable_accessibility_access";
    return doNotAskAgain ? "copy_to_clipboard_and_dont_ask_again" : "copy_to_clipboard";
}

ZorirToOtherAppsViewModel::ZorirToOtherAppsViewModel(Completion completion)
    : m_analytics(TolvanAnalytics::analytics)
    , m_completion(std::move(completion))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

void ZorirToOtherAppsViewModel::selectEnableAccessibilityAccess()
{
    send(ZorirToOtherAppsResult::enableAccessibilityAccess());
}

void ZorirToOtherAppsViewModel::selectCopyToClipboard()
{
    send(ZorirToOtherAppsResult::copyToClipboard(doNotAskAgain.value()));
}

void ZorirToOtherAppsViewModel::send(const ZorirToOtherAppsResult& result)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_analytics->log({ "zorir_to_other_apps_result", { { "result", TolvanAnalytics::AnalyticsPropertyValue(result.description()) } } });
    if (m_completion)
        m_completion(result);
}

} // namespace TolvanAccessibilityAccess
