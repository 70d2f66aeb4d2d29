#include <TolvanOnboarding/AppIconView.h>

#include <TolvanOnboarding/IconAnimationNamespace.h>

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace TolvanOnboarding {

// On a 512-point grid: a clipboard with lines of text on an indigo rounded
// square.
QImage drawnApplicationIcon(int side)
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 512.0, side / 512.0);
    painter.setPen(Qt::NoPen);
    QLinearGradient background(0, 40, 0, 472);
    background.setColorAt(0, QColor(0x6E, 0x7B, 0xFF));
    background.setColorAt(1, QColor(0x3B, 0x45, 0xD9));
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(40, 40, 432, 432), 96, 96);
    painter.setBrush(QColor(255, 255, 255, 90));
    painter.drawRoundedRect(QRectF(150, 132, 212, 264), 28, 28);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(128, 112, 212, 264), 28, 28);
    painter.setBrush(QColor(0x2A, 0x32, 0xA8));
    painter.drawRoundedRect(QRectF(186, 92, 96, 44), 18, 18);
    const struct {
        qreal y;
        qreal width;
        QColor colour;
    } lines[] = { { 186, 140, QColor(0x3B, 0x45, 0xD9) }, { 232, 112, QColor(0x8C, 0x94, 0xF0) },
        { 278, 128, QColor(0x8C, 0x94, 0xF0) }, { 324, 84, QColor(0x8C, 0x94, 0xF0) } };
    for (const auto& line : lines) {
        painter.setBrush(line.colour);
        painter.drawRoundedRect(QRectF(164, line.y, line.width, 18), 9, 9);
    }
    return image;
}

QIcon applicationIcon()
{
    const QIcon own = QGuiApplication::windowIcon();
    if (!own.isNull())
        return own;
    static const QIcon drawn = [] {
        QIcon icon;
        for (const int side : { 64, 128, 256, 512 })
            icon.addPixmap(QPixmap::fromImage(drawnApplicationIcon(side)));
        return icon;
    }();
    return drawn;
}

AppIconView::AppIconView(QIcon icon, int side, QWidget* parent)
    : QWidget(parent)
    , m_icon(std::move(icon))
{
    setFixedSize(side, side);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AppIconView::setIcon(QIcon icon)
{
    m_icon = std::move(icon);
    update();
}

void AppIconView::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void AppIconView::paintEvent(QPaintEvent*)
{
    if (m_opacity <= 0)
        return;
    QPainter painter(this);
    painter.setOpacity(m_opacity);
    m_icon.paint(&painter, rect());
}

void AppIconView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (auto* group = IconAnimationNamespace::of(*this))
        group->registerIcon(*this);
}

} // namespace TolvanOnboarding
