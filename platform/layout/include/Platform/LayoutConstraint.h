#pragma once

#include <Platform/ConstraintSolver.h>
#include <Platform/LayoutAnchor.h>
#include <Platform/LayoutPriority.h>

#include <QPointer>

#include <memory>
#include <optional>
#include <string>

namespace Platform {

class LayoutEngine;

// `first relation second × multiplier + constant`, or `first relation
// constant` for a dimension without a second anchor.
//
// Main thread only. Shared: callers keep the constraints they want to change
// later, and the engine keeps every active one alive. A constraint that cannot
// be activated (a required one that cannot hold, or items in two windows) is
// logged and stays inactive; activation never stops the process.
class LayoutConstraint : public std::enable_shared_from_this<LayoutConstraint> {
public:
    LayoutConstraint(LayoutAnchor first, LayoutRelation relation, std::optional<LayoutAnchor> second,
        double multiplier, double constant);
    ~LayoutConstraint();
    LayoutConstraint(const LayoutConstraint&) = delete;
    LayoutConstraint& operator=(const LayoutConstraint&) = delete;

    // Activates all in one batch: each window solves once afterwards.
    static void activate(const LayoutConstraints& constraints);
    static void deactivate(const LayoutConstraints& constraints);

    const LayoutAnchor& firstAnchor() const { return m_first; }
    const std::optional<LayoutAnchor>& secondAnchor() const { return m_second; }
    LayoutRelation relation() const { return m_relation; }
    double multiplier() const { return m_multiplier; }

    // The value last set, an animation's end value while one runs.
    double constant() const { return m_constant; }
    // On an active constraint this edits the solver in place and the window
    // lays out again. Inside an animation group that animates changes
    // (Platform/AnimationContext.h) the constant instead moves to the new
    // value on the display link, from the value the solver holds, and each
    // frame re-solves the window and places its widgets; the group's
    // completion waits for it. A newer value replaces a running animation.
    void setConstant(double constant);
    // The constant the solver holds now: the animation's value while it runs.
    double presentedConstant() const { return m_presentedConstant; }

    LayoutPriority priority() const { return m_priority; }
    void setPriority(LayoutPriority priority);

    bool isActive() const { return m_solverId.has_value(); }
    void setActive(bool active);

    // For log lines: the items' class and object names with the attributes.
    std::string description() const;

private:
    friend class LayoutEngine;

    enum class Placement { onNextPass, now };
    void present(double constant, Placement placement);

    LayoutAnchor m_first;
    LayoutRelation m_relation;
    std::optional<LayoutAnchor> m_second;
    double m_multiplier;
    double m_constant;
    double m_presentedConstant;
    LayoutPriority m_priority { kLayoutPriorityRequired };
    QPointer<LayoutEngine> m_engine;
    std::optional<SolverConstraintId> m_solverId;
};

// Sets the priority and hands the same constraint back, for use inside a
// list of constraints being written.
LayoutConstraintRef withPriority(LayoutConstraintRef constraint, LayoutPriority priority);

} // namespace Platform
