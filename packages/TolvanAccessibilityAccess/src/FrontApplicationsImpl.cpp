#include <TolvanAccessibilityAccess/FrontApplicationsImpl.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanAccessibilityAccess {

FrontApplicationsImpl::FrontApplicationsImpl(std::shared_ptr<const Platform::Workspace> workspace)
    : m_workspace(std::move(workspace))
{
}

std::optional<Platform::RunningApplication> FrontApplicationsImpl::menuBarOwningApplication() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_workspace->menuBarOwningApplication();
}

Platform::Publisher<std::optional<Platform::RunningApplication>> FrontApplicationsImpl::frontApplicationPublisher() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return m_workspace->frontApplicationPublisher();
}

} // namespace TolvanAccessibilityAccess
