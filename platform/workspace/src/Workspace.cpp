#include <Platform/Workspace.h>

#include <Platform/Publishers.h>

namespace Platform {

Publisher<std::optional<RunningApplication>> Workspace::frontApplicationPublisher() const
{
    return Just(frontApplication());
}

std::optional<RunningApplication> Workspace::menuBarOwningApplication() const { return frontApplication(); }

std::optional<RunningApplication> Workspace::applicationOfWindow(std::uint32_t) const { return std::nullopt; }

} // namespace Platform
