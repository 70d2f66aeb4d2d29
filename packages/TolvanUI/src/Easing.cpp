/*
 * Eases t from 0 to 1 along two cubics meeting at 0.5.
 */
#include <TolvanUI/Easing.h>

namespace TolvanUI {

double cubicEaseInOut(double t)
{
    if (t < 0.5)
        return 4.0 * t * t * t;
    const double u = 2.0 * t - 2.0;
    return 0.5 * u * u * u + 1.0;
}

} // namespace TolvanUI
