#pragma once

#include <TolvanApp/Shell/AppCoordinator.h>

#include <memory>

namespace Tolvan {

class MainWindowController;

// The main panel's window controller as the coordinator drives it. Main
// thread only; owns the controller.
class MainWindowControllerPanel final : public MainPanelControl {
public:
    MainWindowControllerPanel();
    ~MainWindowControllerPanel() override;

    // MainPanelControl
    void showWindow() override;
    void close() override;
    // Whether the panel is on screen now, sliding included, so that a toggle
    // during the slide-in slides it out.
    bool isVisible() const override;
    bool hasKeyboard() const override;
    QWindow* nativeWindow() const override;

    MainWindowController& controller() const { return *m_controller; }

private:
    std::unique_ptr<MainWindowController> m_controller;
};

} // namespace Tolvan
