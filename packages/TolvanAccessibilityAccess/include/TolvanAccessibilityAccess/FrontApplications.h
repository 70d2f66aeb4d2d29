#pragma once

#include <Platform/Publisher.h>
#include <Platform/RunningApplication.h>

#include <optional>

namespace TolvanAccessibilityAccess {

// What the access screens need to know of the applications in front: the one
// a zorir goes to (named in the zorir screen's question) and the one in front
// now, followed while the enable screen is open.
//
// Main thread only.
class FrontApplications {
public:
    virtual ~FrontApplications() = default;

    // The application of the last active window that is not ours: our panel
    // takes the focus, so the one in front at the moment is usually Tolvan.
    // Nothing when none is known.
    virtual std::optional<Platform::RunningApplication> menuBarOwningApplication() const = 0;

    // The application in front at subscription, then each change.
    virtual Platform::Publisher<std::optional<Platform::RunningApplication>> frontApplicationPublisher() const = 0;
};

} // namespace TolvanAccessibilityAccess
