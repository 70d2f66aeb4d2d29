#pragma once

#include <TolvanUI/StackView.h>

#include <Platform/DragSession.h>

#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace TolvanUI {

// A row of arranged views that the user reorders by dragging one sideways.
// The dragged view leaves its place (alpha 0) and travels under the pointer
// as the image its owner gives; the others make room with a short animation
// each time the pointer passes a neighbour's middle. The owner hears of it
// only through the three callbacks and brings its own model into line on
// commit. The view is the source of its drags and their destination: a drop
// on it keeps the order the drag reached; a drag that ends anywhere else
// keeps that order too, and reports a cancel.
//
// Main thread only. Owns its drag source; a callback may change the stack,
// but must not destroy it: the real drag runs inside the mouse event that
// began it. Failure: a drag the owner refuses never starts, and nothing but
// onBeginMoving is called for it.
class ReorderableStackView final : public StackView {
    Q_OBJECT
public:
    // Asked as a drag is about to begin, with the view's index: the image
    // that travels under the pointer, or none to refuse the drag.
    using BeginMoving = std::function<std::optional<QImage>(int index)>;
    // The drag ended with the view at another index.
    using CommitMoving = std::function<void(int from, int to)>;
    // The drag ended where it began, or was given up.
    using CancelMoving = std::function<void(int from)>;

    // An arranged view with its index in the arrangement.
    struct ArrangedView {
        QWidget* view;
        int index;

        bool operator==(const ArrangedView&) const = default;
    };

    // The pointer must go this far from the press before a drag begins.
    static constexpr double kDragThreshold = 3.0;
    // How long the others take to make room.
    static constexpr double kReorderDuration = 0.15;

    explicit ReorderableStackView(QWidget* parent = nullptr,
        std::unique_ptr<Platform::DragSource> dragSource = Platform::makeQtDragSource());
    ~ReorderableStackView() override;

    const BeginMoving& onBeginMoving() const { return m_onBeginMoving; }
    void setOnBeginMoving(BeginMoving callback) { m_onBeginMoving = std::move(callback); }
    const CommitMoving& onCommitMoving() const { return m_onCommitMoving; }
    void setOnCommitMoving(CommitMoving callback) { m_onCommitMoving = std::move(callback); }
    const CancelMoving& onCancelMoving() const { return m_onCancelMoving; }
    void setOnCancelMoving(CancelMoving callback) { m_onCancelMoving = std::move(callback); }

    // The view being dragged, and the index it started from; none when idle.
    QWidget* draggingView() const { return m_draggingView; }
    std::optional<int> initialIndex() const { return m_initialIndex; }

    // The first shown arranged view whose laid-out frame holds the point (in
    // this view's coordinates).
    std::optional<ArrangedView> arrangedSubview(QPointF point) const;
    // Where the view at `current` goes for a pointer at `location`: a
    // neighbour's place once the pointer has passed that neighbour's
    // horizontal middle, else `current`.
    int destinationIndex(int current, QPointF location) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    QRect laidOutFrame(QWidget* view) const;
    void beginDrag(const ArrangedView& dragged, const QImage& image, QPointF location);
    void draggingUpdated(QDragMoveEvent& event);
    void draggingEnded();
    void sessionEnded(Qt::DropAction operation);

    std::unique_ptr<Platform::DragSource> m_dragSource;
    BeginMoving m_onBeginMoving;
    CommitMoving m_onCommitMoving;
    CancelMoving m_onCancelMoving;
    QPointer<QWidget> m_draggingView;
    std::optional<QPointF> m_initialLocation;
    std::optional<int> m_initialIndex;
};

} // namespace TolvanUI
