/*
 * A window that holds its own delayed actions and deletes itself once it is ordered out and none
 * is pending. runAfter files each timer under its own id; orderOut and the end of each action both
 * call releaseWhenIdle, so whichever comes last releases the window.
 */
#include <TolvanUI/OSDWindow.h>

#include <TolvanUI/OSDHostingView.h>
#include <TolvanUI/VisualEffectView.h>

#include <Platform/MainThreadCheck.h>

namespace TolvanUI {

OSDWindow::OSDWindow(Platform::Scheduler& scheduler)
    : Window(StyleMask())
    , m_scheduler(scheduler)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setObjectName(QStringLiteral("OSDWindow"));
}

OSDWindow::~OSDWindow() = default;

void OSDWindow::runAfter(Platform::Duration delay, std::function<void()> action)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    const int id = m_nextTimer++;
    // The timer is this window's, so the action can never outlive it.
    m_pending[id] = m_scheduler.scheduleOnce(delay, [this, id, action = std::move(action)] {
        // Taken out of the map before the action runs, so this timer no longer counts as pending
        // if the action calls orderOut.
        auto handle = std::move(m_pending[id]);
        m_pending.erase(id);
        action();
        releaseWhenIdle();
    });
}

void OSDWindow::orderOut()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    hide();
    m_orderedOut = true;
    releaseWhenIdle();
}

void OSDWindow::releaseWhenIdle()
{
    if (m_orderedOut && m_pending.empty())
        deleteLater();
}

VisualEffectView* OSDWindow::effectView() const { return qobject_cast<VisualEffectView*>(contentView()); }

OSDHostingView* OSDWindow::hostingView() const
{
    return contentView() ? contentView()->findChild<OSDHostingView*>() : nullptr;
}

} // namespace TolvanUI
