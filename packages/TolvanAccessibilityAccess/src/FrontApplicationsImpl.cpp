#include <TolvanAccessibilityAccess/FrontApplicationsImpl.h>

#include <Platform/MainThreadCheck.h>
#include <Platform/Publishers.h>

#include <QCoreApplication>

namespace TolvanAccessibilityAccess {

FrontApplicationsImpl::FrontApplicationsImpl(std::shared_ptr<const Platform::Workspace> workspace)
    : m_workspace(std::move(workspace))
{
}

std::optional<Platform::RunningApplication> FrontApplicationsImpl::menuBarOwningApplication() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto front = m_workspace->frontApplication();
    if (front && front->pid != QCoreApplication::applicationPid())
        m_lastOther = front;
    return m_lastOther;
}

Platform::Publisher<std::optional<Platform::RunningApplication>> FrontApplicationsImpl::frontApplicationPublisher() const
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    return Platform::Just(m_workspace->frontApplication());
}

} // namespace TolvanAccessibilityAccess
