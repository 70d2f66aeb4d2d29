/*
 * Paints the small picture at the start of a tab: a filled dot if the type carries a pinboard
 * colour, otherwise the history symbol. The type decides both the drawing and the size hint, so
 * setType refreshes layout and painting together. Mouse events pass through to the widget beneath.
 */
#include <TolvanApp/Tabs/TabBarCellIcon.h>

#include <TolvanUI/Palette.h>

#include <Platform/Color.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <QPainter>
#include <QPainterPath>

namespace Tolvan {

namespace {

constexpr double kDotDiameter = 13.0;
constexpr double kHistorySymbolSize = 15.0;
const char* const kHistorySymbol = "clock.arrow.circlepath";

} // namespace

TabBarCellIcon::TabBarCellIcon(TabBarCellIconType type, QWidget* parent)
    : LayerBackedView(parent)
    , m_type(std::move(type))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TabBarCellIcon::setType(TabBarCellIconType type)
{
    if (type == m_type)
        return;
    m_type = std::move(type);
    // The size hint depends on the type, 18 for history and 16 otherwise, so a repaint alone would
    // leave the old size in the layout.
    updateGeometry();
    update();
}

QSize TabBarCellIcon::sizeHint() const { return m_type.isHistory() ? QSize(18, 18) : QSize(16, 16); }

void TabBarCellIcon::paintEvent(QPaintEvent* event)
{
    LayerBackedView::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_type.pinboardColor) {
        const QRectF dot((width() - kDotDiameter) / 2, (height() - kDotDiameter) / 2, kDotDiameter, kDotDiameter);
        painter.setPen(Qt::NoPen);
        painter.setBrush(*m_type.pinboardColor);
        painter.drawEllipse(dot);
        const QColor rim = Platform::Color::system(Platform::SystemColor::Text).withAlpha(0.16).resolved(this);
        painter.setPen(QPen(rim, 0.5));
        painter.setBrush(Qt::NoBrush);
        // Moving the path in by half the pen's width keeps the rim on the dot: 13 across becomes
        // 12.5, and the 0.5 stroke brings the outer edge back to 13.
        painter.drawEllipse(dot.adjusted(0.25, 0.25, -0.25, -0.25));
        return;
    }
    const QRectF symbol((width() - kHistorySymbolSize) / 2, (height() - kHistorySymbolSize) / 2, kHistorySymbolSize,
        kHistorySymbolSize);
    Platform::paintSymbol(painter, QString::fromLatin1(kHistorySymbol), symbol,
        TolvanUI::Palette::secondaryContent().resolved(this));
}

} // namespace Tolvan
