#include <TolvanApp/Shell/MainWindowControllerPanel.h>

#include <TolvanApp/Panel/MainWindowController.h>

namespace Tolvan {

MainWindowControllerPanel::MainWindowControllerPanel()
    : m_controller(std::make_unique<MainWindowController>())
{
}

MainWindowControllerPanel::~MainWindowControllerPanel() = default;

void MainWindowControllerPanel::showWindow()
{
    m_controller->showWindow();
}

void MainWindowControllerPanel::close()
{
    m_controller->close();
}

bool MainWindowControllerPanel::isVisible() const
{
    return m_controller->isWindowVisible() && !m_controller->isClosing();
}

Platform::Publisher<bool> MainWindowControllerPanel::isVisiblePublisher() const
{
    return m_controller->isVisible.publisher();
}

} // namespace Tolvan
