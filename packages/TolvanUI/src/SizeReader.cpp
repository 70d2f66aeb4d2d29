/*
 * Passes a view's size to a callback whenever it changes, as a child object of the view that
 * filters its resize events.
 */
#include <TolvanUI/SizeReader.h>

#include <Platform/MainThreadCheck.h>

#include <QResizeEvent>
#include <QWidget>

namespace TolvanUI {

SizeReader::SizeReader(QWidget& view, std::function<void(QSize)> action)
    : QObject(&view)
    , m_action(std::move(action))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    view.installEventFilter(this);
    // A view laid out already has a size to read.
    if (view.testAttribute(Qt::WA_Resized) || view.isVisible())
        report(view.size());
}

bool SizeReader::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        report(static_cast<QResizeEvent*>(event)->size());
    // Not consumed, so the view still handles its own resize.
    return false;
}

void SizeReader::report(QSize size)
{
    if (size == m_last)
        return;
    // Stored first, so a resize made inside the action is compared with the new size.
    m_last = size;
    if (m_action)
        m_action(size);
}

SizeReader* readSize(QWidget& view, std::function<void(QSize)> action) { return new SizeReader(view, std::move(action)); }

} // namespace TolvanUI
