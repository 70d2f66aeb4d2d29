#pragma once

#include <functional>
#include <memory>

namespace Platform {

// A frame clock: while running it calls its frame handler once per display
// refresh on the main thread, with the media time read for that frame.
// Main thread only. Destroying a link stops it; no frame arrives afterwards.
class DisplayLink {
public:
    using FrameHandler = std::function<void(double mediaTime)>;

    virtual ~DisplayLink() = default;
    virtual void setFrameHandler(FrameHandler handler) = 0;
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// A new, stopped link from the installed timebase. Yields nothing when no
// frame clock can run (no Qt application object, or a test that says so).
std::unique_ptr<DisplayLink> makeDisplayLink();

} // namespace Platform
