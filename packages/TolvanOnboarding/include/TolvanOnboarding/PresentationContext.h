#pragma once

namespace TolvanOnboarding {

// What a screen may ask of the flow when it is done: move on, or end it.
// Screens never navigate themselves. Main thread only.
class PresentationContext {
public:
    virtual ~PresentationContext() = default;

    // Whether a screen follows the one this context belongs to.
    virtual bool hasNextScreen() const = 0;
    virtual void showNextScreen() = 0;
    virtual void finish() = 0;
};

} // namespace TolvanOnboarding
