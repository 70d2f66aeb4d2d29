#pragma once

namespace TolvanUI {

// One animation as the Animator sees it, whatever the type of its value.
// BasicAnimation is the one kind the kit makes. Main thread only.
class Animation {
public:
    virtual ~Animation() = default;

    // Seconds of media time.
    virtual double duration() const = 0;
    virtual double startTime() const = 0;
    // The easing applied to a linear progress.
    virtual double easedProgress(double linearProgress) const = 0;
    // Calls the update callback with the value at an eased progress: exactly
    // the start value at 0 or below, exactly the end value at 1 or above.
    virtual void update(double easedProgress) = 0;
    // Calls the completion callback: true when the animation ran to its end,
    // false when it was removed or replaced.
    virtual void complete(bool finished) = 0;
};

} // namespace TolvanUI
