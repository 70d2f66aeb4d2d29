/*
 * Keeps per-widget layout settings as dynamic Qt properties on the widget itself, so they live and
 * die with it and need no table elsewhere. Priorities pass through one reader, which supplies a
 * default, and one writer, which clamps the value and announces a geometry change. The frame
 * setting is stored as an inverted flag.
 */
#include <Platform/WidgetLayoutOptions.h>

#include <QVariant>
#include <QWidget>

namespace Platform {

namespace {

const char* huggingKey(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal ? "_tolvan_layout_hugging_h" : "_tolvan_layout_hugging_v";
}

const char* compressionKey(Qt::Orientation orientation)
{
    return orientation == Qt::Horizontal ? "_tolvan_layout_compression_h" : "_tolvan_layout_compression_v";
}

LayoutPriority read(const QWidget& widget, const char* key, LayoutPriority fallback)
{
    const QVariant value = widget.property(key);
    // An invalid QVariant means the property was never set. A stored 0 is valid, so it is returned
    // and not replaced by the fallback.
    return value.isValid() ? value.toInt() : fallback;
}

void write(QWidget& widget, const char* key, LayoutPriority priority)
{
    widget.setProperty(key, clampedLayoutPriority(priority));
    // The engine reads the priorities when the window next lays out.
    widget.updateGeometry();
}

} // namespace

LayoutPriority contentHuggingPriority(const QWidget& widget, Qt::Orientation orientation)
{
    return read(widget, huggingKey(orientation), kLayoutPriorityDefaultLow);
}

void setContentHuggingPriority(QWidget& widget, Qt::Orientation orientation, LayoutPriority priority)
{
    write(widget, huggingKey(orientation), priority);
}

LayoutPriority contentCompressionResistancePriority(const QWidget& widget, Qt::Orientation orientation)
{
    return read(widget, compressionKey(orientation), kLayoutPriorityDefaultHigh);
}

void setContentCompressionResistancePriority(QWidget& widget, Qt::Orientation orientation, LayoutPriority priority)
{
    write(widget, compressionKey(orientation), priority);
}

FrameTranslation frameTranslation(const QWidget& widget)
{
    // The flag is true for Off: an unset property gives an invalid QVariant, whose toBool() is
    // false, hence On.
    return widget.property("_tolvan_layout_frame_from_constraints").toBool() ? FrameTranslation::Off : FrameTranslation::On;
}

void setFrameTranslation(QWidget& widget, FrameTranslation translation)
{
    // An unset property reads as the default, On.
    widget.setProperty("_tolvan_layout_frame_from_constraints", translation == FrameTranslation::Off);
}

} // namespace Platform
