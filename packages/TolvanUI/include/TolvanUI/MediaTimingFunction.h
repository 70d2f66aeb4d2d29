#pragma once

#include <Platform/TimingFunction.h>

// The shared timing curves of view animations, each made on first use from
// the platform's named curve. Each is a variable: assigning a new curve
// changes it for every later user. easeOut is the curve of nearly every view
// animation. Main thread only.
namespace TolvanUI::MediaTimingFunction {

Platform::TimingFunction& linear();
Platform::TimingFunction& easeIn();
Platform::TimingFunction& easeOut();
Platform::TimingFunction& easeInEaseOut();

} // namespace TolvanUI::MediaTimingFunction
