#pragma once

#include <Platform/Cancellable.h>
#include <Platform/Published.h>

#include <functional>

namespace TolvanOnboarding {

struct ScreenView;

// How one built screen moves on: setting `showNextScreen` to true makes the
// screen's view build the following screen and hand it to `handler`, which
// the navigation view sets. One per built screen, shared by the screen view
// and its context. Main thread only. `showNextScreen` goes from false to true
// and is never set back; each set publishes, so two sets build twice.
class NextScreenHandler {
public:
    explicit NextScreenHandler(bool followed)
        : hasNextScreen(followed)
    {
    }
    NextScreenHandler(const NextScreenHandler&) = delete;
    NextScreenHandler& operator=(const NextScreenHandler&) = delete;

    Platform::Published<bool> showNextScreen { false };
    const bool hasNextScreen;
    // Receives the following screen; set by the navigation view.
    std::function<void(ScreenView)> handler;
    // The subscription to `showNextScreen`; inactive until a view is attached.
    Platform::AnyCancellable cancellable;
};

} // namespace TolvanOnboarding
