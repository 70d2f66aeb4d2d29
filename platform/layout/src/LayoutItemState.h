#pragma once

#include <Platform/ConstraintSolver.h>
#include <Platform/LayoutEngine.h>

#include <QMetaObject>

#include <array>
#include <optional>
#include <vector>

namespace Platform {

// A widget's size hint along one axis, held by a hugging constraint
// (size ≤ hint) and a compression-resistance one (size ≥ hint).
struct IntrinsicSize {
    std::optional<SolverConstraintId> hugging;
    std::optional<SolverConstraintId> compression;
    double size { -1.0 };
    LayoutPriority huggingPriority { 0 };
    LayoutPriority compressionPriority { 0 };
};

inline void clearIntrinsic(ConstraintSolver& solver, IntrinsicSize& intrinsic)
{
    if (intrinsic.hugging)
        solver.removeConstraint(*intrinsic.hugging);
    if (intrinsic.compression)
        solver.removeConstraint(*intrinsic.compression);
    intrinsic = {};
}

// A widget's layout options as its properties last said. Reading a property
// by name walks the widget's whole class chain, and every solve reads each
// widget's options, so the engine keeps them here until the widget tells of a
// changed property.
struct WidgetOptions {
    bool isFrameFromConstraints { false };
    LayoutPriority huggingHorizontal { 0 };
    LayoutPriority huggingVertical { 0 };
    LayoutPriority compressionHorizontal { 0 };
    LayoutPriority compressionVertical { 0 };
};

// What the engine keeps per widget or guide: its four frame variables in
// window coordinates and the constraints the engine itself adds for it.
struct LayoutEngine::ItemState {
    QWidget* widget { nullptr };
    LayoutGuide* guide { nullptr };
    SolverVariable left;
    SolverVariable top;
    SolverVariable width;
    SolverVariable height;
    // The active constraints that name this item; it is forgotten with the last.
    std::vector<LayoutConstraint*> users;
    // Left, top, width and height of a translated widget, just below required.
    std::array<std::optional<SolverConstraintId>, 4> frameEdits;
    // Width ≥ 0 and height ≥ 0: Qt has no negative sizes.
    std::array<std::optional<SolverConstraintId>, 2> nonNegativeSize;
    IntrinsicSize horizontal;
    IntrinsicSize vertical;
    bool isDriven { false };
    // Read on first use; dropped when the widget changes a dynamic property.
    std::optional<WidgetOptions> options;
    QMetaObject::Connection destroyed;
};

} // namespace Platform
