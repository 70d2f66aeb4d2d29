#pragma once

#include <functional>

namespace TolvanUI {

// Delivers frame times: while running, calls `tick` once per frame on the
// main thread with the frame's media time. Main thread only.
class Clock {
public:
    using Tick = std::function<void(double mediaTime)>;

    virtual ~Clock() = default;
    virtual const Tick& tick() const = 0;
    virtual void setTick(Tick tick) = 0;
    virtual bool isRunning() const = 0;
    virtual void start() = 0;
    virtual void stop() = 0;
};

} // namespace TolvanUI
