#pragma once

#include <TolvanUI/LayerBackedView.h>
#include <TolvanUI/VisualEffectMaterial.h>

#include <Platform/Color.h>

#include <variant>

namespace TolvanUI {
class VisualEffectView;
}

namespace Tolvan {

// A view filled with either a colour or a material, for the small pieces
// that sit over a card's content (the shortcut indicator, the kinds'
// footers). The two fills are two child views of which one shows.
//
// Main thread only; an ordinary child widget, owned by its parent.
class ItemCellOverlayView : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    struct Material {
        TolvanUI::VisualEffectMaterial material;
        bool operator==(const Material&) const = default;
    };
    struct Fill {
        Platform::Color color;
        bool operator==(const Fill&) const = default;
    };
    using Background = std::variant<Material, Fill>;

    explicit ItemCellOverlayView(QWidget* parent = nullptr);

    const Background& background() const { return m_background; }
    virtual void setBackground(const Background& background);

    // Applies the background to the two fill views.
    virtual void updateBackground();

    TolvanUI::LayerBackedView& colorView() const { return *m_colorView; }
    TolvanUI::VisualEffectView& materialView() const { return *m_materialView; }

private:
    Background m_background { Fill { Platform::Color(Qt::transparent) } };
    TolvanUI::LayerBackedView* m_colorView;
    TolvanUI::VisualEffectView* m_materialView;
};

} // namespace Tolvan
