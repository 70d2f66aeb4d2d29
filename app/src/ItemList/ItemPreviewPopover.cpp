#include <TolvanApp/ItemList/ItemPreviewPopover.h>

#include <TolvanApp/ItemList/ItemPreview.h>

#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Tolvan {

namespace {

constexpr double kCornerRadius = 10;

} // namespace

ItemPreviewPopover::ItemPreviewPopover()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowStaysOnTopHint)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    setObjectName(QStringLiteral("itemPreviewPopover"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::NoFocus);
    qApp->installEventFilter(this);
}

ItemPreviewPopover::~ItemPreviewPopover()
{
    qApp->removeEventFilter(this);
}

ItemPreview* ItemPreviewPopover::preview() const { return m_preview.data(); }

void ItemPreviewPopover::show(ItemPreview* preview, const QRect& anchor, const QRect& screenArea)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (ItemPreview* shown = m_preview.data(); shown && shown != preview)
        shown->deleteLater();
    m_preview = preview;
    preview->setParent(this);
    preview->move(kRim, kRim);
    preview->show();
    const QSize size = preview->size() + QSize(2 * kRim, 2 * kRim);
    resize(size);

    int x = anchor.center().x() - size.width() / 2;
    int y = anchor.top() - kGap - size.height();
    if (y < screenArea.top())
        y = anchor.bottom() + kGap;
    x = std::clamp(x, screenArea.left(), std::max(screenArea.left(), screenArea.right() - size.width()));
    y = std::clamp(y, screenArea.top(), std::max(screenArea.top(), screenArea.bottom() - size.height()));
    move(x, y);
    m_isDisplayed = true;
    QWidget::show();
    update();
}

void ItemPreviewPopover::close()
{
    if (m_isClosing)
        return;
    m_isClosing = true;
    m_isDisplayed = false;
    if (onWillClose)
        onWillClose();
    QWidget::close();
}

bool ItemPreviewPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (m_isDisplayed && event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        // Each press reaches the filter once per widget it passes through;
        // the window's own press decides.
        if (widget->isWindow() && widget != this && !isAncestorOf(widget))
            close();
    }
    return QWidget::eventFilter(watched, event);
}

void ItemPreviewPopover::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::Window);
    if (const ItemPreview* shown = m_preview.data(); shown && shown->popoverBackgroundColor())
        fill = *shown->popoverBackgroundColor();
    if (fill.alpha() == 0)
        fill = palette().color(QPalette::Window);
    painter.setPen(QPen(TolvanUI::Palette::separator().resolved(), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius, kCornerRadius);
}

} // namespace Tolvan
