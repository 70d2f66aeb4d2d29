#include <TolvanUI/ViewLayout.h>

#include <Platform/AnchorLayout.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/WidgetLayoutOptions.h>

#include <QPixmap>
#include <QWidget>

namespace TolvanUI {

namespace {

void adopt(QWidget& host, QWidget& view)
{
    // A widget given a new parent is hidden by Qt; it should appear as it
    // would have, unless someone hid it on purpose.
    const bool wasHiddenOnPurpose = view.testAttribute(Qt::WA_WState_ExplicitShowHide) && view.testAttribute(Qt::WA_WState_Hidden);
    view.setParent(&host);
    if (!wasHiddenOnPurpose)
        view.show();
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

void setIsVisible(QWidget& view, bool visible) { view.setHidden(!visible); }

QImage snapshotImage(QWidget& view)
{
    if (view.rect().isEmpty())
        return {};
    return view.grab().toImage();
}

} // namespace TolvanUI
