#include <TolvanUI/VisualEffectView.h>

#include <Platform/MainThreadCheck.h>

#include <QPainter>

namespace TolvanUI {

VisualEffectView::VisualEffectView(VisualEffectMaterial material, VisualEffectBlendingMode blendingMode,
    VisualEffectState state, bool isEmphasized, QWidget* parent)
    : QWidget(parent)
    , m_material(material)
    , m_blendingMode(blendingMode)
    , m_state(state)
    , m_isEmphasized(isEmphasized)
{
    apply();
}

void VisualEffectView::setMaterial(VisualEffectMaterial material)
{
    m_material = material;
    apply();
}

void VisualEffectView::setBlendingMode(VisualEffectBlendingMode mode)
{
    m_blendingMode = mode;
    apply();
}

void VisualEffectView::setState(VisualEffectState state)
{
    m_state = state;
    apply();
}

void VisualEffectView::apply()
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    ++m_applyCount;
    update();
}

QColor VisualEffectView::fillColor() const
{
    // Popovers stand out from the window behind them as the palette's base
    // (content) colour does; window materials are the window colour.
    switch (m_material) {
    case VisualEffectMaterial::Popover:
        return palette().color(QPalette::Base);
    case VisualEffectMaterial::WindowBackground:
    case VisualEffectMaterial::UnderWindowBackground:
        break;
    }
    return palette().color(QPalette::Window);
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), fillColor());
}

} // namespace TolvanUI
