#include <Platform/Workspace.h>

#include <Platform/Publishers.h>

namespace Platform {

Publisher<std::optional<RunningApplication>> Workspace::frontApplicationPublisher() const
{
    return Just(frontApplication());
}

std::optional<RunningApplication> Workspace::menuBarOwningApplication() const { return frontApplication(); }

} // namespace Platform
