#pragma once

#include <Platform/Scheduler.h>

#include <chrono>

namespace Platform {

// An absolute moment, kept as seconds since 2001-01-01 00:00:00 UTC in a
// double, the form stored notifications and property lists carry; keeping the
// double itself (not a rounded clock tick) lets a stored date read back equal.
struct Date {
    static constexpr double kUnixOffset = 978'307'200.0;

    double secondsSinceReferenceDate { 0 };

    static Date fromTimePoint(TimePoint time)
    {
        const std::chrono::duration<double> sinceEpoch = time.time_since_epoch();
        return Date { sinceEpoch.count() - kUnixOffset };
    }
    TimePoint timePoint() const
    {
        const std::chrono::duration<double> sinceEpoch(secondsSinceReferenceDate + kUnixOffset);
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(sinceEpoch));
    }

    auto operator<=>(const Date&) const = default;
};

} // namespace Platform
