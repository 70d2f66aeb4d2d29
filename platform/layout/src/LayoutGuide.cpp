/*
 * Ties a guide to its widget through Qt parentage and converts its solved frame from window
 * coordinates to the widget's.
 */
#include <Platform/LayoutGuide.h>

#include <Platform/LayoutEngine.h>
#include <Platform/MainThreadCheck.h>

#include <QWidget>

namespace Platform {

LayoutGuide::LayoutGuide(QWidget& owningWidget) : QObject(&owningWidget)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
}

QWidget* LayoutGuide::owningWidget() const { return static_cast<QWidget*>(parent()); }

QRectF LayoutGuide::frame() const
{
    QWidget* owner = owningWidget();
    LayoutEngine& engine = LayoutEngine::forWidget(*owner);
    const QRectF inWindow = engine.frameInWindow(LayoutItem(const_cast<LayoutGuide*>(this)));
    // Covers a guide without an item, and one solved to zero width and height.
    if (inWindow.isNull())
        return {};
    return inWindow.translated(-QPointF(engine.roundedFrameInWindow(owner).topLeft()));
}

} // namespace Platform
