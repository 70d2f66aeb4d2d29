/*
 * Shows one named symbol in a fixed square, centred and tinted. Whether the name is known is
 * looked up once, at construction; an unknown name gives an empty size and paints nothing.
 */
#include <TolvanUI/SymbolView.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>
#include <Platform/Symbols.h>

#include <QPainter>

#include <cmath>

namespace TolvanUI {

SymbolView::SymbolView(const QString& name, qreal pointSize, const Platform::Color& tint, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_pointSize(pointSize)
    , m_tint(tint)
    , m_hasSymbol(Platform::hasSymbol(name))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolView::sizeHint() const
{
    if (!m_hasSymbol)
        return { 0, 0 };
    // Rounded up so that a fractional size is not cut off: 12.5 asks for 13.
    const int side = static_cast<int>(std::ceil(m_pointSize));
    return { side, side };
}

bool SymbolView::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        update();
    return QWidget::event(event);
}

void SymbolView::paintEvent(QPaintEvent*)
{
    if (!m_hasSymbol)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Shrinks the symbol to the shorter side when the widget is smaller than asked, but does not
    // grow it past the point size.
    const qreal side = std::min<qreal>({ m_pointSize, static_cast<qreal>(width()), static_cast<qreal>(height()) });
    QRectF square(0, 0, side, side);
    square.moveCenter(QRectF(rect()).center());
    Platform::paintSymbol(painter, m_name, square, tintColor());
}

} // namespace TolvanUI
