#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <vector>

class QDrag;
class QEventLoop;
class QWindow;

namespace Platform {

// A drag with the real pointer of the test X server (tests/e2e/with-xvfb.sh),
// played with xdotool one step at a time, each once this process has shown
// the last one's effect: the pointer rests over `window` at `from`; the press
// has arrived; a short move has started a drag from `source` (DragSource makes
// its QDrag a child of it); the drag loop has taken the pointer at `to` and,
// for a target in another process, that target's acceptance has come back;
// then the button goes up. A starved machine or window manager only makes it
// slower. The steps run on a timer, so they go on inside the drag loop, which
// QDrag::exec runs nested in the mouse move handler, where no wait of the
// test's own gets control again until the drag ends.
//
// Main thread only; one run per object.
class PointerDrag final : public QObject {
public:
    // In this process the target answers each move before the drag loop goes
    // on; another process answers later, by message.
    enum class Target { thisProcess, anotherProcess };

    PointerDrag(const QWindow& window, QObject& source, QPoint from, QPoint to, Target target);
    ~PointerDrag() override;

    // Keeps the button down at `to` until `ready` holds, and runs `then`
    // before it goes up: a look at the drag under way (what the target made
    // of it, a picture of the screen). `then` runs inside the drag loop.
    // Asked before run().
    void holdBeforeRelease(std::function<bool()> ready, std::function<void()> then);

    // Plays the drag up to the release; false when a step's effect never
    // came, which failure() then names (the button is let go, so that no drag
    // loop is left running). What the drop did is the test's to wait for.
    [[nodiscard]] bool run();
    const QString& failure() const { return m_failure; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Step {
        const char* awaited;
        QStringList pointer; // none: the pointer stays as it is
        std::function<bool()> done;
        std::function<void()> then = [] { };
    };

    void begin(std::size_t step);
    void tick();
    bool hasDragStarted();
    void finish(const QString& failure);
    void releaseIfHeld();

    QPointer<QObject> m_source;
    QPoint m_to;
    Target m_target;
    std::vector<Step> m_steps;
    std::size_t m_step { 0 };
    QDeadlineTimer m_deadline;
    QTimer m_timer;
    QEventLoop* m_loop { nullptr };
    QList<QPointer<QDrag>> m_earlierDrags;
    bool m_isHeld { false };
    bool m_hasMovedToEnd { false };
    bool m_isAccepted { false };
    bool m_isFinished { false };
    QString m_failure;
};

} // namespace Platform
