#pragma once

#include <TolvanUI/LayoutBuilder.h>

#include <QImage>
#include <QList>

class QWidget;

namespace TolvanUI {

// Runs the block and activates everything it yields in one batch; returns
// the constraints so the caller can keep them. Main thread only.
LayoutConstraints activate(const LayoutBlock& block);

// Sets the priority and returns the same constraint, to stand as a statement.
using Platform::withPriority;

// Adds each view to `host` in order, hands its frame to constraints, then runs
// the block (which may name the views just added) and activates what it
// yields in one batch. The host gets an anchor layout if it has no layout.
// Views that were explicitly hidden stay hidden. Main thread only.
LayoutConstraints addSubviews(QWidget& host, const QList<QWidget*>& views, const LayoutBlock& block);
LayoutConstraints addSubview(QWidget& host, QWidget* view, const LayoutBlock& block);
// Only adds the views, in order; their frames stay as they are.
void addSubviews(QWidget& host, const QList<QWidget*>& views);

// Visible means not hidden; setting it hides or shows at once, without a fade.
bool isVisible(const QWidget& view);
void setIsVisible(QWidget& view, bool visible);

// Lays out the window that holds the view now, rather than on Qt's next
// pass. Inside an animating group (animate()) each widget whose frame
// changes moves there along the group's curve; elsewhere it is placed at
// once. Main thread only.
void layOutNow(QWidget& view);

// The view's current drawing at its size; an empty image for empty bounds.
QImage snapshotImage(QWidget& view);

} // namespace TolvanUI
