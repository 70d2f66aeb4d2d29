/*
 * Forwards the calls made on a shell panel to a MainWindowController that it creates and owns.
 */
#include <TolvanApp/Shell/MainWindowControllerPanel.h>

#include <TolvanApp/Panel/MainWindow.h>
#include <TolvanApp/Panel/MainWindowController.h>

#include <QWindow>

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
    // A window on its way out already counts as hidden, even if it is still on the screen.
    return m_controller->isWindowVisible() && !m_controller->isClosing();
}

bool MainWindowControllerPanel::hasKeyboard() const
{
    return m_controller->hasKeyboard();
}

QWindow* MainWindowControllerPanel::nativeWindow() const
{
    // Null until the widget has a native window.
    return m_controller->window().windowHandle();
}

} // namespace Tolvan
