#pragma once

#include <functional>

class QWidget;

namespace TolvanRouting {

// Called once the transition has done its work; may be empty.
using Completion = std::function<void()>;

// A way of showing a view controller (a widget) and hiding it again. A screen
// names the transition of each of its routes, so it never needs to know how
// the screen it asks for appears. Main thread only.
class Transition {
public:
    virtual ~Transition() = default;

    // Kept for transitions that animate; the transitions here read it nowhere.
    virtual bool isAnimated() const = 0;
    virtual void setAnimated(bool isAnimated) = 0;

    // Shows `viewController`, presented from `presentingViewController`.
    // Whether the transition takes ownership of `viewController` is part of
    // each transition's contract.
    virtual void open(QWidget* viewController, QWidget* presentingViewController, Completion completion = {}) = 0;

    // Hides `viewController`.
    virtual void close(QWidget* viewController, Completion completion = {}) = 0;
};

} // namespace TolvanRouting
