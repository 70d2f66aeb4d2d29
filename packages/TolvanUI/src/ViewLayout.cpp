#include <TolvanUI/ViewLayout.h>

#include <Platform/AnchorLayout.h>
#include <Platform/AnimatedProperties.h>
#include <Platform/AnimationContext.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QHash>
#include <QLayout>
#include <QPixmap>
#include <QWidget>

namespace TolvanUI {

namespace {

// Shows a view, laying it out only if it comes on screen: Qt lays out a
// widget's own layout as it shows it, which for a view of ours solves all
// the constraints of its layout root, once for every view a hidden card
// adopts or shows while it is built and configured. A view under a hidden
// parent is laid out with its root when that shows.
void showOffScreen(QWidget& view)
{
    const QWidget* parent = view.parentWidget();
    QLayout* layout = parent && !parent->isVisible() ? view.layout() : nullptr;
    const bool enabled = layout && layout->isEnabled();
    if (enabled)
        layout->setEnabled(false);
    view.show();
    if (enabled)
        layout->setEnabled(true);
}

void adopt(QWidget& host, QWidget& view)
{
    // A widget given a new parent is hidden by Qt; it should appear as it
    // would have, unless someone hid it on purpose.
    const bool wasHiddenOnPurpose = view.testAttribute(Qt::WA_WState_ExplicitShowHide) && view.testAttribute(Qt::WA_WState_Hidden);
    view.setParent(&host);
    if (!wasHiddenOnPurpose)
        showOffScreen(view);
}

} // namespace

LayoutConstraints activate(const LayoutBlock& block)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    LayoutConstraints constraints = block ? block() : LayoutConstraints {};
    Platform::LayoutConstraint::activate(constraints);
    return constraints;
}

LayoutConstraints addSubviews(QWidget& host, const QList<QWidget*>& views, const LayoutBlock& block)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Platform::AnchorLayout::ensure(host);
    for (QWidget* view : views) {
        if (!view)
            continue;
        adopt(host, *view);
        Platform::setFrameTranslation(*view, Platform::FrameTranslation::Off);
    }
    return activate(block);
}

LayoutConstraints addSubview(QWidget& host, QWidget* view, const LayoutBlock& block)
{
    return addSubviews(host, { view }, block);
}

void addSubviews(QWidget& host, const QList<QWidget*>& views)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    for (QWidget* view : views) {
        if (view)
            adopt(host, *view);
    }
}

bool isVisible(const QWidget& view) { return !view.isHidden(); }

void setIsVisible(QWidget& view, bool visible)
{
    if (visible)
        showOffScreen(view);
    else
        view.hide();
}

void layOutNow(QWidget& view)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    Platform::LayoutEngine& engine = Platform::LayoutEngine::forWidget(view);
    QHash<QWidget*, QRect> before;
    for (const Platform::LayoutFrame& frame : engine.frames()) {
        if (QWidget* widget = frame.widget.data())
            before.insert(widget, widget->geometry());
    }
    // Qt's pending pass would later put every widget at its end frame at
    // once, over a running animation; running the passes now leaves none
    // pending.
    for (Platform::AnchorLayout* layout : Platform::AnchorLayout::layoutsIn(*engine.window()))
        layout->activate();
    engine.solve();
    engine.applyFrames();

    const Platform::AnimationContext* context = Platform::AnimationContext::current();
    if (!context || !context->animatesChanges())
        return;
    for (const Platform::LayoutFrame& frame : engine.frames()) {
        QWidget* widget = frame.widget.data();
        const auto old = before.constFind(widget);
        if (!widget || old == before.constEnd() || *old == frame.geometry)
            continue;
        // Back to where it stood, then on to its frame along the group's curve.
        widget->setGeometry(*old);
        Platform::setFrame(*widget, frame.geometry);
    }
}

QImage snapshotImage(QWidget& view)
{
    if (view.rect().isEmpty())
        return {};
    return view.grab().toImage();
}

} // namespace TolvanUI
