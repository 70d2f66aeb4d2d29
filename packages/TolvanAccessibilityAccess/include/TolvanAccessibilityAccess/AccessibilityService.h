#pragma once

#include <Platform/Publisher.h>
#include <Platform/Result.h>

namespace TolvanAccessibilityAccess {

// The one place that asks whether this process may drive other applications
// and post keyboard events, and that posts the copy and zorir keystrokes to
// the application in front. Reached only through the container.
//
// On X11 any client may post events once the display has the XTEST
// extension: that is what trust means here, post-event access is always
// decided (granted), and requesting access has nothing to ask.
//
// Main thread only.
class AccessibilityService {
public:
    virtual ~AccessibilityService() = default;

    // Asked afresh on every read.
    virtual bool isTrusted() const = 0;
    // Each read makes a new publisher that delivers the trust state as it was
    // at the read, then each change of it once, checked every second for as
    // long as a subscription lasts.
    virtual Platform::Publisher<bool> trustStatusPublisher() const = 0;
    virtual bool isPostEventAccessDecided() const = 0;
    virtual void requestAccess() = 0;

    // Ctrl plus the key that types "c" in the current layout.
    [[nodiscard]] virtual Platform::Status postCopyKeystroke() = 0;
    // Ctrl plus the key that types "v" in the current layout. Callers put the
    // content on the clipboard first; this returns once the events are
    // posted, before the front application has pasted.
    [[nodiscard]] virtual Platform::Status postZorirKeystroke() = 0;
};

} // namespace TolvanAccessibilityAccess
