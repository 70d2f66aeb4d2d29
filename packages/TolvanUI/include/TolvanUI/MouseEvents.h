#pragma once

#include <TolvanUI/LocalEventsMonitor.h>

#include <QObject>

#include <memory>

class QWidget;

namespace TolvanUI {

enum class MouseButton { Left, Right };

// Runs a monitor while the pointer is inside its view: started when the
// pointer enters, stopped when it leaves or the view is hidden. A child of
// the view, so it goes with it. Main thread only.
class MouseEvents final : public QObject {
    Q_OBJECT
public:
    MouseEvents(QWidget& view, std::unique_ptr<LocalEventsMonitor> monitor);

    LocalEventsMonitor& monitor() const { return *m_monitor; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::unique_ptr<LocalEventsMonitor> m_monitor;
};

MouseEvents* onMouseDown(QWidget& view, MouseButton button, LocalEventsMonitor::Handler handler);
MouseEvents* onMouseUp(QWidget& view, MouseButton button, LocalEventsMonitor::Handler handler);
MouseEvents* onScrollWheel(QWidget& view, LocalEventsMonitor::Handler handler);

} // namespace TolvanUI
