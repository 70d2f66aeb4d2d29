#pragma once

#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/VisualEffectMaterial.h>

namespace TolvanUI {

// A material behind content. Materials are flat fills here: the palette's
// colour for the material, opaque, read at each paint so they follow light
// and dark. Blending mode, state and emphasis are kept for callers that set
// them; a flat fill looks the same for all of them. The fill takes the
// layer's shape, so a corner radius rounds it (LayerBackedView).
//
// Main thread only. Every setter applies all four properties again to this
// same view and repaints it; nothing is remade.
class VisualEffectView final : public LayerBackedView {
    Q_OBJECT
public:
    VisualEffectView(VisualEffectMaterial material, VisualEffectBlendingMode blendingMode, VisualEffectState state,
        bool isEmphasized, QWidget* parent = nullptr);

    VisualEffectMaterial material() const { return m_material; }
    VisualEffectBlendingMode blendingMode() const { return m_blendingMode; }
    VisualEffectState state() const { return m_state; }
    bool isEmphasized() const { return m_isEmphasized; }

    void setMaterial(VisualEffectMaterial material);
    void setBlendingMode(VisualEffectBlendingMode mode);
    void setState(VisualEffectState state);

    // The colour the material is drawn with now.
    QColor fillColor() const;
    // LayerBackedView
    std::optional<QColor> plainFillColor() const override;
    // How often the four properties were applied, the first time included.
    int applyCount() const { return m_applyCount; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void apply();

    VisualEffectMaterial m_material;
    VisualEffectBlendingMode m_blendingMode;
    VisualEffectState m_state;
    const bool m_isEmphasized;
    int m_applyCount { 0 };
};

} // namespace TolvanUI
