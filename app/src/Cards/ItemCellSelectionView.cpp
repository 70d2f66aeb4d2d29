#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace Tolvan {

namespace {

QPainterPath roundedRect(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

} // namespace

ItemCellSelectionView::ItemCellSelectionView(QWidget& card)
    : QWidget(&card)
    , m_card(&card)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
    card.installEventFilter(this);
}

void ItemCellSelectionView::setColor(const Platform::Color& color)
{
    m_color = color;
    update();
}

void ItemCellSelectionView::setAlpha(double alpha)
{
    m_targetAlpha = alpha;
    QPointer<ItemCellSelectionView> guard(this);
    Platform::setAnimatedValue<double>(*this, kAlphaKey, m_alpha, alpha, [guard](const double& value) {
        if (guard)
            guard->presentAlpha(value);
    });
}

void ItemCellSelectionView::presentAlpha(double alpha)
{
    m_alpha = alpha;
    update();
}

void ItemCellSelectionView::setShadow(const Platform::Color& color, double offsetY, double blurRadius)
{
    m_shadowColor = color;
    m_shadowOffsetY = offsetY;
    m_shadowBlur = blurRadius;
    update();
}

void ItemCellSelectionView::followCard()
{
    QWidget* card = m_card.data();
    if (!card)
        return;
    QWidget* host = card->parentWidget();
    if (!host) {
        if (parentWidget() != card)
            setParent(card);
        hide();
        return;
    }
    if (parentWidget() != host)
        setParent(host);
    const int margin = static_cast<int>(kRingWidth);
    setGeometry(card->geometry().adjusted(-margin, -margin, margin, margin));
    if (card->isHidden()) {
        hide();
        return;
    }
    show();
    raise();
}

bool ItemCellSelectionView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_card) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
        case QEvent::ZOrderChange:
            followCard();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ItemCellSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outer = QRectF(rect());
    const QRectF card = outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    const QPainterPath cardShape = roundedRect(card, kCardRadius);
    QPainterPath outside;
    outside.addRect(outer);
    painter.setClipPath(outside.subtracted(cardShape));
    painter.setPen(Qt::NoPen);

    // The shadow: the card's shape moved down, its edge softened by a half
    // step of the blur on each side.
    const QColor shadow = m_shadowColor.resolved(this);
    if (shadow.alpha() > 0) {
        QColor half = shadow;
        half.setAlphaF(shadow.alphaF() / 2);
        const QRectF moved = card.translated(0, m_shadowOffsetY);
        const double spread = m_shadowBlur / 2;
        painter.setBrush(half);
        painter.drawPath(roundedRect(moved.adjusted(-spread, -spread, spread, spread), kCardRadius + spread));
        painter.drawPath(roundedRect(moved.adjusted(spread, spread, -spread, -spread), kCardRadius - spread));
    }

    if (m_alpha > 0) {
        QColor ring = m_color.resolved(this);
        ring.setAlphaF(ring.alphaF() * m_alpha);
        painter.setBrush(ring);
        painter.drawPath(roundedRect(outer, kRingRadius).subtracted(cardShape));
    }
}

} // namespace Tolvan
