#pragma once

#include <TolvanUI/LayerBackedView.h>

#include <QColor>

#include <functional>
#include <vector>

class QHBoxLayout;

namespace Tolvan {

// One round swatch of the colour row: a dot with a ring that shows while it
// is hovered or selected, drawn smooth over the menu's own background. Main
// thread only; owned by its picker.
class ColorPickerCell final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    explicit ColorPickerCell(const QColor& color, QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    bool isSelected() const { return m_isSelected; }
    void setSelected(bool selected);
    bool isHovered() const { return m_isHovered; }
    // Whether the ring shows now.
    bool showsRing() const;

    QSize sizeHint() const override { return QSize(22, 22); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QColor m_color;
    bool m_isSelected { false };
    bool m_isHovered { false };
};

// The row of pinboard colours in a tab's menu, one swatch per palette
// colour; a click on a swatch selects it and reports its colour. A colour
// outside the palette leaves every swatch unselected.
// Main thread only; owned by the menu item that shows it.
class ColorPicker final : public TolvanUI::LayerBackedView {
    Q_OBJECT
public:
    ColorPicker(std::vector<QColor> availableColors, const QColor& selectedColor,
        std::function<void(const QColor&)> onSelect, QWidget* parent = nullptr);

    const std::vector<QColor>& availableColors() const { return m_availableColors; }
    QColor selectedColor() const { return m_selectedColor; }
    const std::vector<ColorPickerCell*>& cells() const { return m_cells; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::vector<QColor> m_availableColors;
    QColor m_selectedColor;
    std::function<void(const QColor&)> m_onSelect;
    std::vector<ColorPickerCell*> m_cells;
};

} // namespace Tolvan
