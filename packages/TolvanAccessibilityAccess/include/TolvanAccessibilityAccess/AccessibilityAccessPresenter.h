#pragma once

#include <TolvanAccessibilityAccess/EnableAccessibilityAccessViewModel.h>
#include <TolvanAccessibilityAccess/ZorirToOtherAppsViewModel.h>

namespace TolvanAccessibilityAccess {

// Shows the two access screens, each in a modal window of its own, and
// answers what the user chose once the window has closed. The caller waits
// inside the call (a nested event loop); timers and queued work go on.
//
// Main thread only.
class AccessibilityAccessPresenter {
public:
    virtual ~AccessibilityAccessPresenter() = default;

    // Return answers "Enable…"; Escape, and the window manager's close of
    // this window without a close button, answer "Not Now…" with the box.
    virtual ZorirToOtherAppsResult presentZorirToOtherApps() = 0;
    // Cancel when the user closes the window.
    virtual EnableAccessibilityAccessResult presentEnableAccessibilityAccess() = 0;
};

// Every presentation builds its own window, view model and view and drops
// them before it returns.
class AccessibilityAccessPresenterImpl final : public AccessibilityAccessPresenter {
public:
    static constexpr QSize kEnableContentSize { 544, 680 };

    // AccessibilityAccessPresenter
    ZorirToOtherAppsResult presentZorirToOtherApps() override;
    EnableAccessibilityAccessResult presentEnableAccessibilityAccess() override;
};

} // namespace TolvanAccessibilityAccess
