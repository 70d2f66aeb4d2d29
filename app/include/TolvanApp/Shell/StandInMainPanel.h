#pragma once

#include <TolvanApp/Shell/AppCoordinator.h>

#include <Platform/Published.h>

namespace Tolvan {

// The main panel's place until the panel's window controller is wired in:
// it shows nothing and stays hidden, and says so in the log once.
// Main thread only.
class StandInMainPanel final : public MainPanelControl {
public:
    // MainPanelControl
    void showWindow() override;
    void close() override { }
    bool isVisible() const override { return false; }
    Platform::Publisher<bool> isVisiblePublisher() const override { return m_isVisible.publisher(); }

private:
    Platform::Published<bool> m_isVisible { false };
};

} // namespace Tolvan
