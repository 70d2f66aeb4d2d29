#pragma once

#include <TolvanUI/Window.h>

#include <Platform/Scheduler.h>

#include <functional>
#include <map>
#include <memory>

namespace TolvanUI {

class OSDHostingView;
class VisualEffectView;

// The window of one on-screen display: borderless, at the screen-saver level
// (above every window, bypassing the window manager), never activated and
// never given the focus. It holds the delayed work of its display (the fade
// and click actions) and lets itself go once it is ordered out and none of
// that work is left.
//
// Main thread only. Nobody owns it: it deletes itself after the last of its
// work (deleteLater). Destroying it earlier cancels the work. The scheduler
// must outlive it.
class OSDWindow final : public Window {
    Q_OBJECT
public:
    explicit OSDWindow(Platform::Scheduler& scheduler);
    ~OSDWindow() override;

    // Runs `action` after `delay` on the scheduler while this window lives.
    void runAfter(Platform::Duration delay, std::function<void()> action);
    std::size_t pendingCount() const { return m_pending.size(); }

    // Hides the window for good; it goes once its work is done.
    void orderOut();
    bool isOrderedOut() const { return m_orderedOut; }

    VisualEffectView* effectView() const;
    OSDHostingView* hostingView() const;

private:
    void releaseWhenIdle();

    Platform::Scheduler& m_scheduler;
    std::map<int, std::unique_ptr<Platform::TimerHandle>> m_pending;
    int m_nextTimer { 0 };
    bool m_orderedOut { false };
};

} // namespace TolvanUI
