#pragma once

#include <Platform/DisplayLink.h>

#include <QTimer>

#include <chrono>

namespace Platform {

// The system frame clock: a precise QTimer at the primary screen's refresh
// rate, read once at creation. Each timeout reads the media time and calls
// the frame handler; the timer fires on the main thread's event loop, so the
// frames already arrive on the main queue. Main thread only.
class DisplayLinkImpl final : public DisplayLink {
public:
    DisplayLinkImpl();

    // The timer interval for a refresh rate in hertz: whole milliseconds,
    // rounded down so that frames never come slower than the screen
    // refreshes; 60 Hz where the rate is unknown.
    static std::chrono::milliseconds frameInterval(double refreshRate);

    // DisplayLink
    void setFrameHandler(FrameHandler handler) override;
    bool isRunning() const override;
    void start() override;
    void stop() override;

private:
    void frame();

    QTimer m_timer;
    FrameHandler m_handler;
};

} // namespace Platform
