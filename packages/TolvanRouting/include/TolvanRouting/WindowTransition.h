#pragma once

#include <TolvanRouting/Transition.h>

#include <TolvanLogging/InjectedLogger.h>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace TolvanRouting {

// Shows a view controller as the one content of a window of its own. The
// transition owns its window for its whole life: closing hides the window and
// never deletes it, so the next opening shows the same window again.
//
// Ownership of content: opening takes the view controller into the window
// (the window becomes its parent); removing it, on every close, deletes it
// once control is back in the event loop. Opening another view controller
// replaces (and so deletes) the one shown.
//
// Each opening is dismissed exactly once, whichever comes first: the user
// closing the window (close button, or QWidget::close by code) or `close`.
// Dismissal clears the content and then calls `onDismissed`. A close that the
// window itself refuses (its closeEvent ignores the event) dismisses nothing.
//
// Main thread only. A callback must not destroy the transition on the spot:
// a user close runs inside the window's own close handling. Its usual owner
// (the router of the window's content) goes with the content, which is
// deleted later.
class WindowTransition final : public QObject, public Transition {
    Q_OBJECT

public:
    // A new window with an empty frame at 0, 0: titled, closable and
    // resizable, without a minimise button.
    WindowTransition();
    // Shows in `window`, a top-level widget without a parent.
    explicit WindowTransition(std::unique_ptr<QWidget> window);
    ~WindowTransition() override;

    QWidget& window() const { return *m_window; }
    // The view controller shown now; null while dismissed.
    QWidget* contentViewController() const { return m_content; }

    // Called with the window after each opening, once it is in front.
    void setOnPresented(std::function<void(QWidget& window)> onPresented);
    // Called after each dismissal, once the content is removed.
    void setOnDismissed(std::function<void()> onDismissed);

    // Transition
    bool isAnimated() const override { return m_isAnimated; }
    void setAnimated(bool isAnimated) override { m_isAnimated = isAnimated; }
    // Sets the content, brings the window to the front, then calls
    // `onPresented` and `completion`. `presentingViewController` is not used.
    void open(QWidget* viewController, QWidget* presentingViewController, Completion completion = {}) override;
    // Hides the window, calls `completion`, removes the content and calls
    // `onDismissed` (the last two only when the window is showing an opening
    // not yet dismissed). `viewController` is not used: the window's content
    // is what is removed.
    void close(QWidget* viewController, Completion completion = {}) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Ends the current opening, if there is one: clears the content, then
    // calls onDismissed.
    void dismissed();
    void setContent(QWidget* viewController);
    void removeContent();

    std::unique_ptr<QWidget> m_window;
    QPointer<QWidget> m_content;
    bool m_isAnimated { true };
    bool m_isPresenting { false };
    std::function<void(QWidget&)> m_onPresented;
    std::function<void()> m_onDismissed;
    TolvanLogging::InjectedLogger m_logger { "WindowTransition" };
};

} // namespace TolvanRouting
