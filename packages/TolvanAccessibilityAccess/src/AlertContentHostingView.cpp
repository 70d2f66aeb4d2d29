#include <TolvanAccessibilityAccess/AlertContentHostingView.h>

#include <Platform/Appearance.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QVBoxLayout>

namespace TolvanAccessibilityAccess {

AlertContentHostingView::AlertContentHostingView(QWidget* hostedView, QWidget* parent)
    : QWidget(parent)
    , m_hostedView(hostedView)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(hostedView);
    applyAppearanceRule();
}

bool AlertContentHostingView::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    // The hosted view's own override sends it appearance changes too; only
    // those that reach this view say the desktop (or a parent) changed.
    if (Platform::isAppearanceChange(*event))
        applyAppearanceRule();
    return handled;
}

void AlertContentHostingView::applyAppearanceRule()
{
    const Platform::Appearance own = Platform::Appearance::of(this);
    Platform::AppearanceName target = own.name();
    if (own.name() == Platform::AppearanceName::DarkAqua)
        target = Platform::AppearanceName::VibrantDark;
    else if (own.name() == Platform::AppearanceName::Aqua)
        target = Platform::AppearanceName::VibrantLight;
    if (Platform::appearanceOverride(m_hostedView) != target)
        Platform::setAppearanceOverride(m_hostedView, target);
}

} // namespace TolvanAccessibilityAccess
