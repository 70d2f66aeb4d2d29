#include <TolvanApp/Tabs/ColorPicker.h>

#include <TolvanUI/Palette.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>

namespace Tolvan {

namespace {

constexpr int kDotInset = 4;
// The ring and the selection's fill, as faint as they were drawn.
constexpr double kRingAlpha = 0.6;
constexpr int kRowHeight = 26;
constexpr int kMenuMargin = 3;

} // namespace

ColorPickerCell::ColorPickerCell(const QColor& color, QWidget* parent)
    : LayerBackedView(parent)
    , m_color(color)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
    resize(sizeHint());
}

void ColorPickerCell::setSelected(bool selected)
{
    m_isSelected = selected;
    update();
}

bool ColorPickerCell::showsRing() const { return m_isSelected || m_isHovered; }

void ColorPickerCell::enterEvent(QEnterEvent* event)
{
    LayerBackedView::enterEvent(event);
    m_isHovered = true;
    update();
}

void ColorPickerCell::leaveEvent(QEvent* event)
{
    LayerBackedView::leaveEvent(event);
    m_isHovered = false;
    update();
}

bool ColorPickerCell::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        update();
    return LayerBackedView::event(event);
}

// Round shapes drawn smooth on whatever the menu paints behind them: the
// swatch owns no square of its own, so the menu's background shows in its
// corners whatever colour the style gives it.
void ColorPickerCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (showsRing()) {
        painter.setOpacity(kRingAlpha);
        painter.setPen(QPen(TolvanUI::Palette::tertiaryContent().resolved(this), 1.0));
        painter.setBrush(m_isSelected ? QBrush(Platform::Color::system(Platform::SystemColor::TextBackground).resolved(this))
                                      : QBrush(Qt::NoBrush));
        painter.drawEllipse(bounds);
        painter.setOpacity(1.0);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(m_color);
    painter.drawEllipse(QRectF(rect()).adjusted(kDotInset, kDotInset, -kDotInset, -kDotInset));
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
