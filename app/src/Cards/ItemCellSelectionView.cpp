#include <TolvanApp/Cards/ItemCellSelectionView.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <deque>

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

ItemCellSelectionView::Paths ItemCellSelectionView::paths() const
{
    // Subtracting paths is the dearest part of painting a card. The shapes
    // change only with the size and the shadow, and the cards of a list
    // share both, so the last few are kept for every card: a first show
    // subtracts once, not once per card.
    static std::deque<Paths> recent;
    constexpr std::size_t kKept = 4;
    const auto same = [&](const Paths& paths) {
        return paths.size == size() && paths.shadowOffsetY == m_shadowOffsetY && paths.shadowBlur == m_shadowBlur;
    };
    if (const auto found = std::find_if(recent.begin(), recent.end(), same); found != recent.end())
        return *found;
    const QRectF outer = QRectF(rect());
    const QRectF card = outer.adjusted(kRingWidth, kRingWidth, -kRingWidth, -kRingWidth);
    const QPainterPath cardShape = roundedRect(card, kCardRadius);
    // The shadow: the card's shape moved down, its edge softened by a half
    // step of the blur on each side, and only outside the card.
    const QRectF moved = card.translated(0, m_shadowOffsetY);
    const double spread = m_shadowBlur / 2;
    const QPainterPath wide = roundedRect(moved.adjusted(-spread, -spread, spread, spread), kCardRadius + spread);
    const QPainterPath narrow = roundedRect(moved.adjusted(spread, spread, -spread, -spread), kCardRadius - spread);
    // Half a point over the card's edge, so no light seam shows where the
    // two antialiased edges meet.
    const QRectF under = card.adjusted(0.5, 0.5, -0.5, -0.5);
    recent.push_front(Paths { size(), m_shadowOffsetY, m_shadowBlur, wide.subtracted(cardShape), narrow.subtracted(cardShape),
        roundedRect(outer, kRingRadius).subtracted(roundedRect(under, kCardRadius - 0.5)) });
    if (recent.size() > kKept)
        recent.pop_back();
    return recent.front();
}

void ItemCellSelectionView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const Paths shapes = paths();

    const QColor shadow = m_shadowColor.resolved(this);
    if (shadow.alpha() > 0) {
        QColor half = shadow;
        half.setAlphaF(shadow.alphaF() / 2);
        painter.setBrush(half);
        painter.drawPath(shapes.shadowWide);
        painter.drawPath(shapes.shadowNarrow);
    }

    if (m_alpha > 0) {
        QColor ring = m_color.resolved(this);
        ring.setAlphaF(ring.alphaF() * m_alpha);
        painter.setBrush(ring);
        painter.drawPath(shapes.ring);
    }
}

} // namespace Tolvan
