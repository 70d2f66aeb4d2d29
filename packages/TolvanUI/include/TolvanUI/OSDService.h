#pragma once

#include <TolvanUI/OSDView.h>

#include <Platform/Scheduler.h>

#include <QString>

#include <functional>
#include <optional>

namespace TolvanUI {

class OSDWindow;

// The on-screen display: a 200-point square with rounded corners near the
// bottom of the primary screen, showing a large symbol, an optional title
// and subtitle, visible for 1.0 s and then fading out over 0.5 s. It floats
// above every window and never takes the focus; a click on it is swallowed
// and runs its onClick 0.1 s later.
//
// Main thread only. Keeps no state and no reference to the windows it shows:
// each show makes its own window, which goes by itself (OSDWindow). The
// scheduler (the main queue's timers unless a test gives its own) must
// outlive the displays.
class OSDService {
public:
    static constexpr int kSide = 200;
    static constexpr double kCornerRadius = 20;
    // Between the display's bottom edge and the screen's.
    static constexpr int kBottomOffset = 140;
    static constexpr Platform::Duration kVisibleDuration { 1.0 };
    static constexpr double kFadeDuration = 0.5;
    static constexpr Platform::Duration kClickDelay { 0.1 };

    explicit OSDService(Platform::Scheduler& scheduler = Platform::Scheduler::main());
    virtual ~OSDService();
    OSDService(const OSDService&) = delete;
    OSDService& operator=(const OSDService&) = delete;

    // Shows one display and returns at once.
    virtual void show(const QString& systemSymbolName, const std::optional<QString>& title,
        const std::optional<QString>& subtitle, std::function<void()> onClick);

    // The display's window, laid out once (200 × 200) and not shown. With a
    // compositor its background is clear and its corners are drawn round;
    // without one it is opaque and its corners are cut by a mask.
    OSDWindow* makeWindow(const OSDView& view);

    // Fades the window's opacity to 0 (0.5 s, easeOut), then orders it out.
    static void fadeOut(OSDWindow& window);

private:
    Platform::Scheduler& m_scheduler;
};

} // namespace TolvanUI
