#include <Platform/TimingFunction.h>

#include <algorithm>
#include <cmath>

namespace Platform {

namespace {

// One coordinate of the curve, with the end points at 0 and 1, in Horner form.
double bezier(double s, double p1, double p2)
{
    const double c = 3.0 * p1;
    const double b = 3.0 * (p2 - p1) - c;
    const double a = 1.0 - c - b;
    return ((a * s + b) * s + c) * s;
}

double bezierSlope(double s, double p1, double p2)
{
    const double c = 3.0 * p1;
    const double b = 3.0 * (p2 - p1) - c;
    const double a = 1.0 - c - b;
    return (3.0 * a * s + 2.0 * b) * s + c;
}

constexpr double kPrecision = 1e-7;

} // namespace

TimingFunction::TimingFunction(double c1x, double c1y, double c2x, double c2y)
    : m_c1x(std::clamp(c1x, 0.0, 1.0))
    , m_c1y(c1y)
    , m_c2x(std::clamp(c2x, 0.0, 1.0))
    , m_c2y(c2y)
{
}

TimingFunction TimingFunction::linear() { return { 0.0, 0.0, 1.0, 1.0 }; }
TimingFunction TimingFunction::easeIn() { return { 0.42, 0.0, 1.0, 1.0 }; }
TimingFunction TimingFunction::easeOut() { return { 0.0, 0.0, 0.58, 1.0 }; }
TimingFunction TimingFunction::easeInEaseOut() { return { 0.42, 0.0, 0.58, 1.0 }; }
TimingFunction TimingFunction::defaultTiming() { return { 0.25, 0.1, 0.25, 1.0 }; }

double TimingFunction::valueAt(double x) const
{
    if (!(x > 0.0))
        return 0.0;
    if (x >= 1.0)
        return 1.0;

    // Find the curve parameter s whose x is the given one: Newton's method
    // converges in a few steps where the slope is steady; bisection is the
    // fallback near flat stretches. x(s) is monotonic since both control x
    // values lie in 0…1.
    double s = x;
    bool solved = false;
    for (int step = 0; step < 8; ++step) {
        const double error = bezier(s, m_c1x, m_c2x) - x;
        if (std::fabs(error) < kPrecision) {
            solved = true;
            break;
        }
        const double slope = bezierSlope(s, m_c1x, m_c2x);
        if (std::fabs(slope) < 1e-6)
            break;
        s -= error / slope;
    }
    if (!solved || s < 0.0 || s > 1.0) {
        double low = 0.0;
        double high = 1.0;
        s = x;
        for (int step = 0; step < 64 && high - low > kPrecision; ++step) {
            const double value = bezier(s, m_c1x, m_c2x);
            if (value < x)
                low = s;
            else
                high = s;
            s = (low + high) / 2.0;
        }
    }
    return bezier(s, m_c1y, m_c2y);
}

} // namespace Platform
