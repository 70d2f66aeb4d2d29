/*
 * Lays a material effect view and a plain colour view over the whole overlay and shows one of them
 * at a time. The stored background decides which: setting it stores the value and then brings both
 * views in line with it.
 */
#include <TolvanApp/Cards/ItemCellOverlayView.h>

#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/VisualEffectView.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/MainThreadCheck.h>

namespace Tolvan {

using TolvanUI::XXLayoutAnchorProvider;

ItemCellOverlayView::ItemCellOverlayView(QWidget* parent)
    : LayerBackedView(parent)
    , m_colorView(new LayerBackedView)
    , m_materialView(new TolvanUI::VisualEffectView(TolvanUI::VisualEffectMaterial::WindowBackground,
          TolvanUI::VisualEffectBlendingMode::WithinWindow, TolvanUI::VisualEffectState::FollowsWindowActiveState,
          false))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    TolvanUI::addSubviews(*this, { m_materialView, m_colorView }, [this] {
        return TolvanUI::LayoutBuilder::buildBlock(XXLayoutAnchorProvider(m_materialView).pinEdges(this),
            XXLayoutAnchorProvider(m_colorView).pinEdges(this));
    });
    // Applies the initial m_background, so the two views agree with it before the first
    // setBackground().
    updateBackground();
}

void ItemCellOverlayView::setBackground(const Background& background)
{
    m_background = background;
    updateBackground();
}

void ItemCellOverlayView::updateBackground()
{
    if (const auto* material = std::get_if<Material>(&m_background)) {
        m_materialView->setMaterial(material->material);
        m_colorView->setBackgroundColor(std::nullopt);
    } else {
        m_materialView->setMaterial(TolvanUI::VisualEffectMaterial::WindowBackground);
        // std::get throws if the variant holds something else, so a further kind of background
        // needs its own branch above.
        m_colorView->setBackgroundColor(std::get<Fill>(m_background).color);
    }
    const bool isMaterial = std::holds_alternative<Material>(m_background);
    // Both calls use the same flag, so the views can't show together.
    TolvanUI::setIsVisible(*m_materialView, isMaterial);
    TolvanUI::setIsVisible(*m_colorView, !isMaterial);
}

} // namespace Tolvan
