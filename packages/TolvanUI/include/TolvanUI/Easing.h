#pragma once

namespace TolvanUI {

// The kit's default easing: 4t³ below one half, ½(2t − 2)³ + 1 from there
// on; a t that is not a number takes the second branch.
double cubicEaseInOut(double t);

} // namespace TolvanUI
