#pragma once

#include <Platform/LayoutPriority.h>

#include <Qt>

class QWidget;

namespace Platform {

// How strongly a widget keeps to its size hint: hugging resists growing past
// it (250 by default), compression resistance resists shrinking below it
// (750). Kept on the widget, so they can be set before it is in a window.
LayoutPriority contentHuggingPriority(const QWidget& widget, Qt::Orientation orientation);
void setContentHuggingPriority(QWidget& widget, Qt::Orientation orientation, LayoutPriority priority);
LayoutPriority contentCompressionResistancePriority(const QWidget& widget, Qt::Orientation orientation);
void setContentCompressionResistancePriority(QWidget& widget, Qt::Orientation orientation, LayoutPriority priority);

// Whether a widget's frame comes from Qt (its geometry is read into the
// engine, as for a window or a widget placed by another layout) or from
// constraints (the engine sets its geometry). Translated by default.
enum class FrameTranslation { On, Off };
FrameTranslation frameTranslation(const QWidget& widget);
void setFrameTranslation(QWidget& widget, FrameTranslation translation);

} // namespace Platform
