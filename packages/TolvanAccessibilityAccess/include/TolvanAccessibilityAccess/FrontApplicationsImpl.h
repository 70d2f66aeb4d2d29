#pragma once

#include <TolvanAccessibilityAccess/FrontApplications.h>

#include <Platform/Workspace.h>

#include <memory>

namespace TolvanAccessibilityAccess {

// The applications in front, as the desktop's workspace reports them: the
// menu-bar owner is the workspace's remembered window, the one a zorir
// returns to.
//
// Main thread only. Shares the workspace it is given.
class FrontApplicationsImpl final : public FrontApplications {
public:
    explicit FrontApplicationsImpl(std::shared_ptr<const Platform::Workspace> workspace);

    // FrontApplications
    std::optional<Platform::RunningApplication> menuBarOwningApplication() const override;
    Platform::Publisher<std::optional<Platform::RunningApplication>> frontApplicationPublisher() const override;

private:
    std::shared_ptr<const Platform::Workspace> m_workspace;
};

} // namespace TolvanAccessibilityAccess
