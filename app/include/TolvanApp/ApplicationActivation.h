#pragma once

#include <TolvanAccessibilityAccess/AccessibilityService.h>

#include <Platform/WindowActivation.h>

#include <functional>
#include <memory>
#include <optional>

class QWindow;

namespace Tolvan {

// What came of a keystroke into the window the user works in.
enum class KeystrokeOutcome {
    // Posted to the window, once it was active again.
    Posted,
    // The window never became active again, or was gone: nothing was typed,
    // so the caller shows that the items were only copied.
    NotActivated,
    // The window was active but the keystroke could not be posted (no
    // display, no key for the character).
    Failed,
};

enum class Keystroke { Copy, Zorir };

// The application's one way into the window the user was working in before
// a Tolvan window took the keyboard: it activates our windows, names the
// application of the remembered window ("Zorir to …"), and types the copy
// or zorir keystroke there after handing the focus back.
//
// Main thread only. Holds its two services; a completion still pending when
// it goes away is never called.
class ApplicationActivation {
public:
    ApplicationActivation(std::shared_ptr<Platform::WindowActivation> activation,
        std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService> accessibility);
    ~ApplicationActivation();
    ApplicationActivation(const ApplicationActivation&) = delete;
    ApplicationActivation& operator=(const ApplicationActivation&) = delete;

    void activate(QWindow& window);
    // Whether the window manager names this window of ours active now.
    [[nodiscard]] bool isActive(const QWindow& window);
    // The application of the window the user was in; nothing when it closed.
    [[nodiscard]] std::optional<Platform::RunningApplication> rememberedApplication();

    // Hides our window and gives the focus back to the remembered window,
    // typing nothing there (closing the panel after a copy).
    void deactivate();
    // Our window hid after it had lost the keyboard: gives the keyboard back
    // to the remembered window when it was left with no window (see
    // Platform::WindowActivation::giveFocusBackIfLost).
    void giveFocusBackIfLost();

    // Hides our window, gives the focus back to the remembered window and,
    // once the window manager says it is active, posts the keystroke there
    // (waiting for the user's modifier keys first). `completion` runs on the
    // main queue, never inside the call.
    void deactivateAndPost(Keystroke keystroke, std::function<void(KeystrokeOutcome)> completion);

private:
    std::shared_ptr<Platform::WindowActivation> m_activation;
    std::shared_ptr<TolvanAccessibilityAccess::AccessibilityService> m_accessibility;
    // Lives exactly as long as this object; pending steps hold it weakly.
    std::shared_ptr<ApplicationActivation*> m_lifetime;
};

} // namespace Tolvan
