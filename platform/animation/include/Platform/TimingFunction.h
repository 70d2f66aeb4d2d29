#pragma once

namespace Platform {

// A timing curve: the cubic Bézier from (0, 0) to (1, 1) through two control
// points, mapping the linear progress of an animation (x) to the share of the
// change shown (y). The control points' x values are clamped to 0…1 so that
// every x has one y; their y values may leave 0…1 to overshoot. A plain value.
class TimingFunction {
public:
    TimingFunction(double c1x, double c1y, double c2x, double c2y);

    // The named curves of the platform.
    static TimingFunction linear();
    static TimingFunction easeIn();
    static TimingFunction easeOut();
    static TimingFunction easeInEaseOut();
    static TimingFunction defaultTiming();

    // y at linear progress x; x outside 0…1 is taken as its nearest end, so
    // 0 gives exactly 0 and 1 exactly 1.
    double valueAt(double x) const;

    double c1x() const { return m_c1x; }
    double c1y() const { return m_c1y; }
    double c2x() const { return m_c2x; }
    double c2y() const { return m_c2y; }

    bool operator==(const TimingFunction&) const = default;

private:
    double m_c1x;
    double m_c1y;
    double m_c2x;
    double m_c2y;
};

} // namespace Platform
