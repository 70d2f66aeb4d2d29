#pragma once

#include <TolvanUI/Clock.h>

#include <memory>

namespace Platform {
class DisplayLink;
}

namespace TolvanUI {

// The clock of the display: one frame per screen refresh from the platform's
// display link. Its frames already arrive on the main queue with the media
// time read for them. Made stopped, with a tick that does nothing; stopped
// and released when destroyed, after which no tick arrives. Main thread only.
class DisplayLink final : public Clock {
public:
    // Nothing when no frame clock can run.
    static std::unique_ptr<DisplayLink> make();
    ~DisplayLink() override;
    DisplayLink(const DisplayLink&) = delete;
    DisplayLink& operator=(const DisplayLink&) = delete;

    // Clock
    const Tick& tick() const override { return m_tick; }
    void setTick(Tick tick) override;
    bool isRunning() const override;
    void start() override;
    void stop() override;

private:
    explicit DisplayLink(std::unique_ptr<Platform::DisplayLink> link);

    std::unique_ptr<Platform::DisplayLink> m_link;
    Tick m_tick;
};

} // namespace TolvanUI
