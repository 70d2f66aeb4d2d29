#include <TolvanApp/Tabs/ColorPicker.h>

#include <TolvanUI/Palette.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>

#include <QHBoxLayout>
#include <QMouseEvent>

namespace Tolvan {

namespace {

constexpr int kDotInset = 4;
constexpr int kRowHeight = 26;
constexpr int kMenuMargin = 3;

} // namespace

ColorPickerCell::ColorPickerCell(const QColor& color, QWidget* parent)
    : LayerBackedView(parent)
    , m_color(color)
    , m_selectionView(new TolvanUI::LayerBackedView(this))
    , m_colorIndicator(new TolvanUI::LayerBackedView(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    m_colorIndicator->setBackgroundColor(Platform::Color(color));
    m_selectionView->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_colorIndicator->setAttribute(Qt::WA_TransparentForMouseEvents);
    Platform::setAlpha(*m_selectionView, 0.6);
    resize(sizeHint());
    updateAppearance();
}

void ColorPickerCell::setSelected(bool selected)
{
    m_isSelected = selected;
    updateAppearance();
}

bool ColorPickerCell::showsRing() const { return m_isSelected || m_isHovered; }

void ColorPickerCell::updateAppearance()
{
    const Platform::Color& ring = TolvanUI::Palette::tertiaryContent();
    if (m_isSelected) {
        m_selectionView->setBackgroundColor(Platform::Color::system(Platform::SystemColor::TextBackground));
        m_selectionView->setBorderColor(ring);
    } else if (m_isHovered) {
        m_selectionView->setBackgroundColor(std::nullopt);
        m_selectionView->setBorderColor(ring);
    } else {
        m_selectionView->setBackgroundColor(std::nullopt);
        m_selectionView->setBorderColor(std::nullopt);
    }
}

void ColorPickerCell::enterEvent(QEnterEvent* event)
{
    LayerBackedView::enterEvent(event);
    m_isHovered = true;
    updateAppearance();
}

void ColorPickerCell::leaveEvent(QEvent* event)
{
    LayerBackedView::leaveEvent(event);
    m_isHovered = false;
    updateAppearance();
}

void ColorPickerCell::resizeEvent(QResizeEvent* event)
{
    LayerBackedView::resizeEvent(event);
    m_selectionView->setGeometry(rect());
    m_colorIndicator->setGeometry(rect().adjusted(kDotInset, kDotInset, -kDotInset, -kDotInset));
    m_selectionView->setBorderWidth(1.0);
    m_selectionView->setCornerRadius(height() / 2.0);
    m_colorIndicator->setCornerRadius((height() - 2 * kDotInset) / 2.0);
}

ColorPicker::ColorPicker(std::vector<QColor> availableColors, const QColor& selectedColor,
    std::function<void(const QColor&)> onSelect, QWidget* parent)
    : LayerBackedView(parent)
    , m_availableColors(std::move(availableColors))
    , m_selectedColor(selectedColor)
    , m_onSelect(std::move(onSelect))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* row = new QHBoxLayout(this);
    row->setSpacing(2);
    // The row of 26 points, with room above and below inside the menu.
    row->setContentsMargins(10, 2 + kMenuMargin, 10, 2 + kMenuMargin);
    for (const QColor& color : m_availableColors) {
        auto* cell = new ColorPickerCell(color);
        // The same colour, not merely one that looks alike.
        cell->setSelected(color.rgba() == m_selectedColor.rgba() && color.isValid() && m_selectedColor.isValid());
        row->addWidget(cell);
        m_cells.push_back(cell);
    }
    setFixedHeight(kRowHeight + 2 * kMenuMargin);
}

void ColorPicker::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint location = event->position().toPoint();
    ColorPickerCell* hit = nullptr;
    for (ColorPickerCell* cell : m_cells) {
        if (cell->geometry().contains(location)) {
            hit = cell;
            break;
        }
    }
    if (!hit) {
        LayerBackedView::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    for (ColorPickerCell* cell : m_cells)
        cell->setSelected(cell == hit);
    m_selectedColor = hit->color();
    if (m_onSelect)
        m_onSelect(m_selectedColor);
}

} // namespace Tolvan
