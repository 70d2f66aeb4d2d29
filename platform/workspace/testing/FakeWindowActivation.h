#pragma once

#include <Platform/WindowActivation.h>

#include <functional>
#include <optional>
#include <vector>

namespace Platform {

// Window activation for tests of code that pastes into another window: the
// test sets the remembered window and its application, and answers each
// deactivation itself (answerDeactivation), so it decides when and how the
// window manager reacted. Main thread only, like the real one.
class FakeWindowActivation final : public WindowActivation {
public:
    void setRememberedWindow(std::optional<WindowId> window, std::optional<RunningApplication> application = {});
    // Which window is active, as isActive reports it.
    void setActiveWindow(std::optional<WindowId> window) { m_activeWindow = window; }

    // Answers the latest deactivation: with the remembered window (which
    // then is the active one) when `becameActive`, else with nothing. False
    // when none waits for an answer.
    bool answerDeactivation(bool becameActive);
    bool hasPendingDeactivation() const { return static_cast<bool>(m_pendingCompletion); }

    int deactivationCount() const { return m_deactivationCount; }
    // How often giveFocusBackIfLost was asked; it changes nothing here.
    int lostFocusCheckCount() const { return m_lostFocusCheckCount; }
    const std::vector<const QWindow*>& activatedWindows() const { return m_activatedWindows; }

    // WindowActivation
    [[nodiscard]] std::optional<WindowId> rememberedWindow() override { return m_rememberedWindow; }
    [[nodiscard]] std::optional<RunningApplication> rememberedApplication() override { return m_application; }
    [[nodiscard]] bool isActive(WindowId window) override { return m_activeWindow == window; }
    void activate(QWindow& window) override { m_activatedWindows.push_back(&window); }
    void deactivate(std::function<void(std::optional<WindowId> activated)> completion) override;
    void giveFocusBackIfLost() override { ++m_lostFocusCheckCount; }

private:
    std::optional<WindowId> m_rememberedWindow;
    std::optional<RunningApplication> m_application;
    std::optional<WindowId> m_activeWindow;
    std::function<void(std::optional<WindowId>)> m_pendingCompletion;
    int m_deactivationCount { 0 };
    int m_lostFocusCheckCount { 0 };
    std::vector<const QWindow*> m_activatedWindows;
};

} // namespace Platform
