#pragma once

#include <TolvanApp/Shell/AppCoordinator.h>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace Platform {
class UserDefaults;
}

namespace Tolvan {

class TolvanStackViewController;

// The stack panel's window: a small tool window that never takes the focus
// (keyboard input stays with the user's application), stands above the main
// panel on every desktop and is moved by dragging its rows. Its frame is
// saved under "app.tolvan.Tolvan.tolvan-stack-frame" and reused at the next
// opening.
//
// Main thread only. Owns its window and content; closing hides and deletes
// the window once control is back in the event loop, then runs the show's
// completion once.
class TolvanStackWindowController final : public StackPanelControl {
public:
    static constexpr const char* kFrameKey = "app.tolvan.Tolvan.tolvan-stack-frame";
    static constexpr int kWidth = 280;

    explicit TolvanStackWindowController(std::shared_ptr<Platform::UserDefaults> defaults);
    ~TolvanStackWindowController() override;

    // StackPanelControl
    void show(std::function<void()> onClosed) override;
    bool isVisible() const override;
    void close() override;

    TolvanStackViewController* viewController() const;
    QWidget* window() const { return m_window; }

private:
    void saveFrame();

    std::shared_ptr<Platform::UserDefaults> m_defaults;
    QPointer<QWidget> m_window;
    QPointer<TolvanStackViewController> m_content;
    std::function<void()> m_onClosed;
};

} // namespace Tolvan
