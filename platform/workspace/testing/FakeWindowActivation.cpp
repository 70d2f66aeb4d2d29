#include "FakeWindowActivation.h"

#include <utility>

namespace Platform {

void FakeWindowActivation::setRememberedWindow(std::optional<WindowId> window,
    std::optional<RunningApplication> application)
{
    m_rememberedWindow = window;
    m_application = std::move(application);
}

bool FakeWindowActivation::answerDeactivation(bool becameActive)
{
    if (!m_pendingCompletion)
        return false;
    auto completion = std::exchange(m_pendingCompletion, nullptr);
    const std::optional<WindowId> activated = becameActive ? m_rememberedWindow : std::nullopt;
    if (activated)
        m_activeWindow = activated;
    completion(activated);
    return true;
}

void FakeWindowActivation::deactivate(std::function<void(std::optional<WindowId>)> completion)
{
    ++m_deactivationCount;
    if (m_pendingCompletion)
        std::exchange(m_pendingCompletion, nullptr)(std::nullopt);
    m_pendingCompletion = std::move(completion);
}

} // namespace Platform
