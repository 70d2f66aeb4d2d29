#pragma once

#include <Platform/ConstraintSolver.h>
#include <Platform/LayoutConstraint.h>

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRectF>

#include <optional>
#include <unordered_map>
#include <vector>

class QWidget;

namespace Platform {

struct WidgetOptions;

class AnchorLayout;

// A widget's frame as the engine solved it, in its parent's coordinates.
struct LayoutFrame {
    QPointer<QWidget> widget;
    QRect geometry;

    bool operator==(const LayoutFrame&) const = default;
};

// The constraints of one window: one solver whose variables are the frames
// of the widgets and guides in it, in window coordinates. Intrinsic sizes
// come from each constraint-driven widget's size hint (hugging and
// compression resistance), translated widgets from their Qt geometry.
//
// A layout root (setLayoutRoot) has an engine of its own as a window has:
// a cell that its strip places by frame keeps its inner constraints to
// itself, so a change inside one cell solves that cell alone, not every
// widget of the window. Below, "window" means the nearest window or root.
//
// Main thread only. A child QObject of its window, made on first use and
// destroyed with it; when that window becomes a child of another window, its
// constraints move to the other window's engine, and so do those of a widget
// moved into another window (one left tying two windows is logged and
// dropped). Never stops the process:
// constraints that cannot hold are logged and dropped.
class LayoutEngine final : public QObject {
    Q_OBJECT
public:
    static LayoutEngine& forWidget(QWidget& widget);
    // The engine of the widget's window, or null when it has none yet.
    static LayoutEngine* existingForWidget(const QWidget& widget);
    // Gives the widget an engine of its own that stays with it wherever it
    // is moved; its frame is then set from outside, never by constraints.
    // Call before any constraint inside it is activated: ones already in
    // another engine stay there. Lasts as long as the widget.
    static void setLayoutRoot(QWidget& widget);
    // The nearest of the widget and its ancestors that is a window or a
    // layout root: the widget whose engine holds the widget's constraints.
    static QWidget& layoutRoot(const QWidget& widget);
    ~LayoutEngine() override;

    QWidget* window() const { return m_window; }

    void activate(const LayoutConstraints& constraints);
    void deactivate(const LayoutConstraints& constraints);
    std::size_t activeConstraintCount() const { return m_active.size(); }

    // Brings translated frames and size hints up to date and re-solves,
    // following wrapped heights for the solved widths. `host` with
    // `hostRect` (in host coordinates) overrides that widget's Qt geometry.
    void solve(QWidget* host = nullptr, std::optional<QRect> hostRect = std::nullopt);
    // The frames of the constraint-driven widgets as last solved; nothing is applied.
    std::vector<LayoutFrame> frames() const;
    void applyFrames();
    bool isApplyingFrames() const { return m_isApplyingFrames; }
    // Whether the last solve still holds for `host` at `hostRect` (in host
    // coordinates): nothing was invalidated since, and the host's frame is
    // the one solved. One change invalidates every anchor layout of the
    // window, and each then asks for the same whole-window pass; the first
    // solves it, the others find it done.
    bool isSolved(const QWidget& host, const QRect& hostRect) const;
    // Something the solve reads may have changed: the next pass solves again.
    void markStale() { m_isStale = true; }

    // The smallest host size the constraints allow with the host's size
    // pulled to zero at `priority` (50 measures the natural size).
    QSize fittingSize(QWidget& host, LayoutPriority priority);

    // Solved rectangle in window coordinates; empty for an unknown item.
    QRectF frameInWindow(const LayoutItem& item) const;
    // The rounded frame in window coordinates, as it would be applied.
    QRect roundedFrameInWindow(const QObject* object) const;

    // Invalidates every anchor layout of the window, so Qt lays out again.
    void setNeedsLayout();

    // LayoutConstraint
    void setConstant(LayoutConstraint& constraint, double constant);
    void setPriority(LayoutConstraint& constraint, LayoutPriority priority);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ItemState;

    explicit LayoutEngine(QWidget& window);
    ItemState& itemState(const LayoutItem& item);
    ItemState* findItem(const QObject* object);
    const ItemState* findItem(const QObject* object) const;
    LinearExpression expressionFor(const LayoutAnchor& anchor, bool flipped);
    bool add(const LayoutConstraintRef& constraint);
    void remove(LayoutConstraint& constraint);
    void objectDestroyed(const QObject* object);
    void forget(const QObject* object);
    // Stops following an item's destruction and reparenting.
    void unwatch(ItemState& state);
    void syncItem(ItemState& state, QWidget* host, const std::optional<QRect>& hostRect);
    const WidgetOptions& optionsOf(ItemState& state);
    bool followWrappedHeights();
    void moveToWindowOf(QWidget& newWindow);
    void followLayoutDirection();
    void releaseItemsOutsideWindow();
    void logDropped(const LayoutConstraint& constraint, const char* reason) const;

    QWidget* m_window;
    ConstraintSolver m_solver;
    std::unordered_map<const QObject*, std::unique_ptr<ItemState>> m_items;
    std::unordered_map<LayoutConstraint*, LayoutConstraintRef> m_active;
    bool m_isApplyingFrames { false };
    bool m_isStale { true };
    // The solver's revision when frames were last applied, and whether a
    // driven widget was moved or resized by someone else since: with the
    // same revision and none disturbed, applying again would change nothing.
    std::optional<std::uint64_t> m_appliedRevision;
    bool m_framesDisturbed { false };
};

} // namespace Platform
