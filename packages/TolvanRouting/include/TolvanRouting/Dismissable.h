#pragma once

#include <TolvanRouting/Transition.h>

namespace TolvanRouting {

// A screen, or a router, that can take itself off the screen. Main thread only.
class Dismissable {
public:
    virtual ~Dismissable() = default;

    virtual void dismiss(Completion completion = {}) = 0;
};

} // namespace TolvanRouting
