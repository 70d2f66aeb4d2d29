#pragma once

#include <TolvanRouting/Transition.h>

namespace TolvanRouting {

// A transition that shows and hides nothing and calls no completion: the root
// transition of a router that is never shown itself. It never takes
// ownership of a view controller. Not animated unless set. Main thread only.
class EmptyTransition final : public Transition {
public:
    EmptyTransition() = default;

    // Transition
    bool isAnimated() const override { return m_isAnimated; }
    void setAnimated(bool isAnimated) override { m_isAnimated = isAnimated; }
    void open(QWidget*, QWidget*, Completion = {}) override { }
    void close(QWidget*, Completion = {}) override { }

private:
    bool m_isAnimated { false };
};

} // namespace TolvanRouting
