#include <TolvanApp/SharingService.h>

#include <Platform/MainThreadCheck.h>

#include <QApplication>

namespace Tolvan {

namespace {

QPointer<QWidget>& sourceWindow()
{
    static QPointer<QWidget> window;
    return window;
}

} // namespace

SharingSourceWindow::SharingSourceWindow(QWidget* window)
    : m_previous(sourceWindow())
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    sourceWindow() = window ? window->window() : nullptr;
}

SharingSourceWindow::~SharingSourceWindow() { sourceWindow() = m_previous; }

QWidget* SharingSourceWindow::current()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (QWidget* window = sourceWindow().data(); window && window->isVisible())
        return window;
    return QApplication::activeWindow();
}

} // namespace Tolvan
