/*
 * Plays a mouse drag with the real pointer, running xdotool for one step at a time and checking on
 * a timer that its effect has shown before starting the next. The constructor builds the step
 * list, holdBeforeRelease may add to it, and run begins the first step and waits in an event loop.
 * From there tick and begin move through the list until finish stores the outcome and ends the
 * loop. The check on the last move reads two flags, set by the event filter and by the drag's
 * action signal.
 */
#include "PointerDrag.h"

#include "PointerPlace.h"

#include <QCoreApplication>
#include <QDrag>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace Platform {

namespace {

using namespace std::chrono_literals;

// Generous, for the window manager's part: it frames the window and holds
// each press for its click-to-focus first, late when it is starved.
constexpr auto kStepDeadline = 30s;
constexpr auto kTick = 10ms;
// Past any drag threshold, and well inside a card.
constexpr double kNudge = 12;
constexpr int kPathPoints = 6;

// Blocks for up to 20 seconds without handling this process's events. A program that cannot start,
// crashes, times out or exits with another code than 0 gives false.
bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(20000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList moveTo(QPoint point)
{
    return { QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()) };
}

// A point 12 pixels from `from` towards `to`: from (0, 0) to (30, 40) the length is 50, so the
// offset (7.2, 9.6) rounds to (7, 10). Points that coincide have no direction and would divide by
// zero, so the nudge then goes right.
QPoint nudged(QPoint from, QPoint to)
{
    const QPointF direction = to - from;
    const double length = std::hypot(direction.x(), direction.y());
    if (length < 1)
        return from + QPoint(static_cast<int>(kNudge), 0);
    return from + (direction * (kNudge / length)).toPoint();
}

} // namespace

PointerDrag::PointerDrag(const QWindow& window, QObject& source, QPoint from, QPoint to, Target target)
    : m_source(&source)
    , m_to(to)
    , m_target(target)
{
    // Kept as QPointers, so a drag deleted since then turns null and cannot be mistaken for a new
    // one at the same address.
    for (QDrag* drag : source.findChildren<QDrag*>(Qt::FindDirectChildrenOnly))
        m_earlierDrags.push_back(drag);

    const auto windowId = static_cast<std::uint32_t>(window.winId());
    const QPoint start = nudged(from, to);
    QStringList path;
    // One xdotool call takes the whole path. The last point is exactly `to`, which eventFilter's
    // comparison needs: x from 12 to 72 gives 22, 32, 42, 52, 62, 72.
    for (int point = 1; point <= kPathPoints; ++point)
        path << moveTo(start + (to - start) * point / kPathPoints);
    m_steps = {
        { "the pointer over the window at the start", moveTo(from),
            [from, windowId] {
                const PointerPlace place = pointerPlace();
                return place.position == from && place.isOver(windowId);
            } },
        { "the press", { QStringLiteral("mousedown"), QStringLiteral("1") },
            [] { return QGuiApplication::mouseButtons().testFlag(Qt::LeftButton); } },
        { "the drag to start", moveTo(start), [this] { return hasDragStarted(); } },
        { "the target's acceptance at the end", path,
            [this] { return m_hasMovedToEnd && (m_target == Target::thisProcess || m_isAccepted); } },
        { "the release", { QStringLiteral("mouseup"), QStringLiteral("1") }, [] { return true; } },
    };
    m_timer.setInterval(kTick);
    connect(&m_timer, &QTimer::timeout, this, &PointerDrag::tick);
}

// Several holds run in the order they were added, each with a deadline of its own. Both functions
// must be callable, as tick calls them unchecked.
void PointerDrag::holdBeforeRelease(std::function<bool()> ready, std::function<void()> then)
{
    // Before the release, which is the last step.
    m_steps.insert(m_steps.end() - 1, { "the drag under way to be ready", {}, std::move(ready), std::move(then) });
}

PointerDrag::~PointerDrag()
{
    QCoreApplication::instance()->removeEventFilter(this);
    releaseIfHeld();
}

bool PointerDrag::run()
{
    if (m_isFinished)
        return m_failure.isEmpty();
    QEventLoop loop;
    m_loop = &loop;
    m_timer.start();
    begin(0);
    // If the first command failed, finish has already called quit, which does nothing to a loop
    // not yet running; exec would then never return.
    if (!m_isFinished)
        loop.exec();
    m_loop = nullptr;
    return m_failure.isEmpty();
}

bool PointerDrag::eventFilter(QObject* watched, QEvent* event)
{
    // Put before the drag loop's own filter, which takes every move.
    if (event->type() == QEvent::MouseMove && static_cast<QMouseEvent*>(event)->globalPosition().toPoint() == m_to)
        m_hasMovedToEnd = true;
    return QObject::eventFilter(watched, event);
}

void PointerDrag::begin(std::size_t step)
{
    m_step = step;
    if (step == m_steps.size()) {
        finish({});
        return;
    }
    const Step& next = m_steps[step];
    if (next.pointer.isEmpty()) {
        m_deadline.setRemainingTime(kStepDeadline);
        return;
    }
    if (!xdotool(next.pointer)) {
        finish(QStringLiteral("xdotool did not run for %1").arg(QLatin1String(next.awaited)));
        return;
    }
    if (next.pointer.front() == QLatin1String("mousedown"))
        m_isHeld = true;
    else if (next.pointer.front() == QLatin1String("mouseup"))
        m_isHeld = false;
    // Set after the command has run, so its own time does not count against the wait.
    m_deadline.setRemainingTime(kStepDeadline);
}

void PointerDrag::tick()
{
    if (m_isFinished)
        return;
    // Checked before the deadline, so an effect that came late but is there by this tick still
    // counts.
    if (m_steps[m_step].done()) {
        m_steps[m_step].then();
        begin(m_step + 1);
    } else if (m_deadline.hasExpired()) {
        finish(QStringLiteral("never saw %1").arg(QLatin1String(m_steps[m_step].awaited)));
    }
}

bool PointerDrag::hasDragStarted()
{
    if (!m_source)
        return false;
    for (QDrag* drag : m_source->findChildren<QDrag*>(Qt::FindDirectChildrenOnly)) {
        if (std::find(m_earlierDrags.begin(), m_earlierDrags.end(), drag) != m_earlierDrags.end())
            continue;
        // A drag to another process starts over its own window, which
        // refuses it: an action is then that target's acceptance.
        connect(drag, &QDrag::actionChanged, this,
            [this](Qt::DropAction action) { m_isAccepted = action != Qt::IgnoreAction; });
        // Qt calls the filter installed last first, so this must wait until the drag loop has
        // installed its own.
        QCoreApplication::instance()->installEventFilter(this);
        return true;
    }
    return false;
}

void PointerDrag::finish(const QString& failure)
{
    m_timer.stop();
    QCoreApplication::instance()->removeEventFilter(this);
    m_failure = failure;
    m_isFinished = true;
    // Before the loop quits: on a failure with the button down, the release is what ends Qt's drag
    // loop.
    releaseIfHeld();
    if (m_loop)
        m_loop->quit();
}

void PointerDrag::releaseIfHeld()
{
    // The flag stays set when xdotool fails, so the destructor tries once more.
    if (m_isHeld && xdotool({ QStringLiteral("mouseup"), QStringLiteral("1") }))
        m_isHeld = false;
}

} // namespace Platform
