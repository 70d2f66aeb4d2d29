#pragma once

#include <Platform/Publisher.h>
#include <Platform/Result.h>

#include <cstdint>
#include <functional>

namespace TolvanAccessibilityAccess {

// The window a keystroke is meant for, as window activation gave it back.
struct KeystrokeTarget {
    // The X11 window id.
    std::uint32_t window { 0 };
    // A terminal emulator pastes on Ctrl+Shift+V and copies on Ctrl+Shift+C.
    bool isTerminalEmulator { false };
    // Asked right before posting: whether the window is still the active one.
    std::function<bool()> isActive;
};

// Runs on the main queue once the keystroke is posted, or with the error
// that kept it from being posted.
using KeystrokeCompletion = std::function<void(Platform::Status)>;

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

    // The copy and zorir keystrokes for one window: Ctrl+C / Ctrl+V, or
    // Ctrl+Shift+C / Ctrl+Shift+V in a terminal emulator. A modifier the user
    // still holds would join the keystroke (Shift from Shift-Return, Super
    // and Shift from a global shortcut), so it first waits, polling the key
    // map, until the user holds none but those the keystroke presses itself
    // and no other key either (a global shortcut's grab lasts until its key
    // is up and would take the keystroke), for at most
    // kModifierReleaseTimeout; then it posts only if the target
    // is still active, else answers TargetNotActive (KeyEventsErrorCode) and
    // posts nothing. `completion` runs on the main queue, never before the
    // call returns.
    virtual void postCopyKeystroke(KeystrokeTarget target, KeystrokeCompletion completion) = 0;
    virtual void postZorirKeystroke(KeystrokeTarget target, KeystrokeCompletion completion) = 0;

    // Whether the keys go through the desktop's consent (its RemoteDesktop
    // portal, in a Wayland session): the access screens then ask for that
    // consent, which requestAccess() shows.
    virtual bool isDesktopConsentNeeded() const { return false; }
    // Whether the user refused that consent: a paste then only copies, and
    // says "Copied", without asking again.
    virtual bool isPostingRefused() const { return false; }
};

} // namespace TolvanAccessibilityAccess
