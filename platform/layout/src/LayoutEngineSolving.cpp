/*
 * Feeds the widgets' present state to the solver and writes the solved frames back. solve() syncs
 * each item, holding a translated widget at its geometry and a driven one near its size hint, then
 * measures again the heights that depend on solved widths. applyFrames() rounds the results and
 * places the driven widgets. Solver values are in m_window coordinates and become parent-relative
 * only in frames(). m_isStale tells whether a solve is due, while the solver's revision and
 * m_framesDisturbed tell whether placing is.
 */
#include <Platform/LayoutEngine.h>

#include <Platform/AnchorLayout.h>
#include <Platform/WidgetLayoutOptions.h>

#include "LayoutItemState.h"

#include <QScopedValueRollback>
#include <QWidget>

#include <cmath>

namespace Platform {

namespace {

// Translated frames give way only to required constraints.
constexpr LayoutPriority kTranslatedFramePriority = kLayoutPriorityRequired - 1;
// A bound is needed because a height and a width that keep changing each other might never settle.
constexpr int kWrappedHeightPasses = 3;

// The expression is variable - value, so its constant is -value: moving a hold from 120 to 150
// only sets -150. Relation and priority count only when the constraint is added, so a caller
// changing either must clear the edit first.
void holdValue(ConstraintSolver& solver, std::optional<SolverConstraintId>& edit, SolverVariable variable,
    double value, LayoutRelation relation, LayoutPriority priority)
{
    if (edit) {
        if (solver.setConstant(*edit, -value))
            return;
        edit.reset();
    }
    edit = solver.addConstraint(LinearExpression(variable) - value, relation, priority);
}

void syncIntrinsic(ConstraintSolver& solver, IntrinsicSize& intrinsic, SolverVariable variable, double size,
    LayoutPriority hugging, LayoutPriority compression)
{
    // A negative size means no hint on this axis; clearing also puts the stored size back to -1,
    // which later checks rely on.
    if (size < 0.0) {
        clearIntrinsic(solver, intrinsic);
        return;
    }
    // Priorities cannot be edited in place. They are stored after the clearing, which resets the
    // whole struct.
    if (intrinsic.huggingPriority != hugging || intrinsic.compressionPriority != compression) {
        clearIntrinsic(solver, intrinsic);
        intrinsic.huggingPriority = hugging;
        intrinsic.compressionPriority = compression;
    }
    if (intrinsic.size == size && intrinsic.hugging && intrinsic.compression)
        return;
    intrinsic.size = size;
    holdValue(solver, intrinsic.hugging, variable, size, LayoutRelation::LessThanOrEqual, hugging);
    holdValue(solver, intrinsic.compression, variable, size, LayoutRelation::GreaterThanOrEqual, compression);
}

// Rounds edges, not sizes, so touching items stay touching. Left 10.4 and width 20.3 end at 30.7,
// giving x 10 and width 21; a neighbour starting at 30.7 also lands on 31. A rounded width of 20
// would leave a gap.
QRect roundedRect(double left, double top, double width, double height)
{
    const int x0 = int(std::lround(left));
    const int y0 = int(std::lround(top));
    const int x1 = int(std::lround(left + width));
    const int y1 = int(std::lround(top + height));
    return QRect(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
}

} // namespace

// Needs an item with a widget, so guides must be turned away before the call.
const WidgetOptions& LayoutEngine::optionsOf(ItemState& state)
{
    if (!state.options) {
        const QWidget& widget = *state.widget;
        state.options = WidgetOptions {
            .isFrameFromConstraints = frameTranslation(widget) == FrameTranslation::Off,
            .huggingHorizontal = contentHuggingPriority(widget, Qt::Horizontal),
            .huggingVertical = contentHuggingPriority(widget, Qt::Vertical),
            .compressionHorizontal = contentCompressionResistancePriority(widget, Qt::Horizontal),
            .compressionVertical = contentCompressionResistancePriority(widget, Qt::Vertical),
        };
    }
    return *state.options;
}

void LayoutEngine::syncItem(ItemState& state, QWidget* host, const std::optional<QRect>& hostRect)
{
    QWidget* widget = state.widget;
    if (!widget)
        return;
    const WidgetOptions& options = optionsOf(state);
    // The root is never driven, whatever its options say: its geometry is an input that the other
    // frames are measured from.
    state.isDriven = widget != m_window && options.isFrameFromConstraints;
    if (!state.isDriven) {
        clearIntrinsic(m_solver, state.horizontal);
        clearIntrinsic(m_solver, state.vertical);
        const QPoint origin = widget == m_window ? QPoint() : widget->mapTo(m_window, QPoint());
        QRect frame(origin, widget->size());
        // The host is held at the rect its layout was given, which may differ from its current
        // size. With its origin at (40, 30), a rect of (0, 0, 200, 100) becomes (40, 30, 200,
        // 100).
        if (widget == host && hostRect)
            frame = QRect(origin + hostRect->topLeft(), hostRect->size());
        const double values[] = { double(frame.x()), double(frame.y()), double(frame.width()), double(frame.height()) };
        const SolverVariable variables[] = { state.left, state.top, state.width, state.height };
        for (std::size_t i = 0; i < 4; ++i)
            holdValue(m_solver, state.frameEdits[i], variables[i], values[i], LayoutRelation::Equal, kTranslatedFramePriority);
        return;
    }
    // Holds left from a time as a translated widget would pin it to its old geometry.
    for (auto& edit : state.frameEdits) {
        if (edit)
            m_solver.removeConstraint(*edit);
        edit.reset();
    }
    // A widget laid out by anchors takes its size from its own constraints
    // in this same engine, not from a hint that engine measured.
    QSize hint(-1, -1);
    if (!qobject_cast<AnchorLayout*>(widget->layout()))
        hint = widget->sizeHint();
    double height = hint.height();
    // The width read here is from before this sync. On the first sync the horizontal size is still
    // -1, so the plain hint serves until followWrappedHeights() measures again.
    if (hint.height() >= 0 && widget->hasHeightForWidth() && state.horizontal.size >= 0.0) {
        const int forWidth = widget->heightForWidth(int(std::lround(m_solver.value(state.width))));
        if (forWidth >= 0)
            height = forWidth;
    }
    syncIntrinsic(m_solver, state.horizontal, state.width, hint.width(), options.huggingHorizontal,
        options.compressionHorizontal);
    syncIntrinsic(m_solver, state.vertical, state.height, height, options.huggingVertical, options.compressionVertical);
}

// Returns whether a height moved, so the caller knows to go round again. A text held at 40 for a
// width of 200 that now gets 100 and needs 80 is held at 80, which may shift other widths.
bool LayoutEngine::followWrappedHeights()
{
    bool changed = false;
    for (auto& [object, state] : m_items) {
        QWidget* widget = state->widget;
        if (!widget || !state->isDriven || !widget->hasHeightForWidth() || state->vertical.size < 0.0)
            continue;
        const int height = widget->heightForWidth(int(std::lround(m_solver.value(state->width))));
        if (height < 0 || double(height) == state->vertical.size)
            continue;
        syncIntrinsic(m_solver, state->vertical, state->height, height, state->vertical.huggingPriority,
            state->vertical.compressionPriority);
        changed = true;
    }
    return changed;
}

void LayoutEngine::solve(QWidget* host, std::optional<QRect> hostRect)
{
    // What changes from here on (a size hint read below, a frame applied
    // after) marks the engine stale again.
    m_isStale = false;
    for (auto& [object, state] : m_items)
        syncItem(*state, host, hostRect);
    // A wrapped text's height depends on the width it was given, which may
    // in turn depend on that height; a few passes settle real layouts.
    for (int pass = 0; pass < kWrappedHeightPasses && followWrappedHeights(); ++pass) { }
}

// A host that has no item is compared by its actual geometry, through the fallback in
// roundedFrameInWindow().
bool LayoutEngine::isSolved(const QWidget& host, const QRect& hostRect) const
{
    if (m_isStale)
        return false;
    const QPoint origin = &host == m_window ? QPoint() : host.mapTo(m_window, QPoint());
    return roundedFrameInWindow(&host) == QRect(origin + hostRect.topLeft(), hostRect.size());
}

QRect LayoutEngine::roundedFrameInWindow(const QObject* object) const
{
    const ItemState* state = findItem(object);
    if (!state) {
        const auto* widget = qobject_cast<const QWidget*>(object);
        if (!widget)
            return {};
        return QRect(widget == m_window ? QPoint() : widget->mapTo(m_window, QPoint()), widget->size());
    }
    return roundedRect(m_solver.value(state->left), m_solver.value(state->top), m_solver.value(state->width),
        m_solver.value(state->height));
}

QRectF LayoutEngine::frameInWindow(const LayoutItem& item) const
{
    const ItemState* state = findItem(item.object());
    if (!state)
        return {};
    return QRectF(m_solver.value(state->left), m_solver.value(state->top), m_solver.value(state->width),
        m_solver.value(state->height));
}

std::vector<LayoutFrame> LayoutEngine::frames() const
{
    std::vector<LayoutFrame> result;
    for (const auto& [object, state] : m_items) {
        QWidget* widget = state->widget;
        // An item without users has no constraint to place it, so its solved position means
        // nothing.
        if (!widget || !state->isDriven || state->users.empty())
            continue;
        QWidget* parent = widget->parentWidget();
        // Subtracting the parent's rounded origin keeps the child on its own rounded window
        // position: a parent at 10.4 and a child at 20.6 give 21 - 10 = 11.
        const QPoint parentOrigin = parent ? roundedFrameInWindow(parent).topLeft() : QPoint();
        result.push_back({ widget, roundedFrameInWindow(widget).translated(-parentOrigin) });
    }
    return result;
}

void LayoutEngine::applyFrames()
{
    // Resizing a nested host makes Qt call its anchor layout, which would
    // solve and apply this same window again from inside this loop.
    if (m_appliedRevision == m_solver.revision() && !m_framesDisturbed)
        return;
    // While this is set, eventFilter() does not take the moves and resizes made here for outside
    // changes.
    const QScopedValueRollback applying(m_isApplyingFrames, true);
    for (const LayoutFrame& frame : frames()) {
        QWidget* widget = frame.widget.data();
        if (widget && widget->geometry() != frame.geometry)
            widget->setGeometry(frame.geometry);
    }
    m_appliedRevision = m_solver.revision();
    m_framesDisturbed = false;
}

// Measures by swapping the host's size holds for a pull to zero at the given priority. A child 100
// wide with required margins of 10 on both sides leaves 120.
QSize LayoutEngine::fittingSize(QWidget& host, LayoutPriority priority)
{
    ItemState& state = itemState(LayoutItem(&host));
    solve();
    // The host's own size gives way to a pull towards nothing, so what is
    // left is what the constraints ask for.
    for (std::size_t i : { 2u, 3u }) {
        if (state.frameEdits[i])
            m_solver.removeConstraint(*state.frameEdits[i]);
        state.frameEdits[i].reset();
    }
    const auto pullWidth = m_solver.addConstraint(LinearExpression(state.width), LayoutRelation::Equal, priority);
    const auto pullHeight = m_solver.addConstraint(LinearExpression(state.height), LayoutRelation::Equal, priority);
    for (int pass = 0; pass < kWrappedHeightPasses && followWrappedHeights(); ++pass) { }
    // The small subtraction keeps solver noise from adding a pixel: 120.0000001 gives 120, while
    // 120.3 still gives 121.
    const QSize size(int(std::ceil(m_solver.value(state.width) - 1e-6)), int(std::ceil(m_solver.value(state.height) - 1e-6)));
    for (const auto& pull : { pullWidth, pullHeight }) {
        if (pull)
            m_solver.removeConstraint(*pull);
    }
    // Runs after the pulls are gone and, for a translated host, adds the width and height holds
    // again.
    solve();
    // Drops an item that no constraint names, such as one made above just for measuring; state
    // dangles afterwards.
    if (state.users.empty())
        forget(&host);
    // The measuring solves held the host at its Qt geometry, not at the rect
    // its layout was last given.
    m_isStale = true;
    return size.expandedTo(QSize(0, 0));
}

} // namespace Platform
