#pragma once

#include <Platform/TimingFunction.h>

#include <functional>
#include <optional>

namespace TolvanUI {

enum class Animated { no, yes };

// The one entry for animating views. Animated: `changes` runs at once inside
// a new animation group with the given duration (the group's default, 0.25 s,
// when none is given; 0 shows the changes at once), the timing curve and
// implicit animation on, so that frames, alpha, window opacity and keyed
// values set in it animate (Platform/AnimatedProperties.h); `completion`
// runs on a later frame once they have all ended. Not animated: `changes`
// runs with animation off, even inside an enclosing group, then
// `completion`, both before the call returns. Main thread only.
void animate(std::optional<double> duration, const Platform::TimingFunction& timingFunction, Animated animated,
    const std::function<void()>& changes, std::function<void()> completion = {});

} // namespace TolvanUI
