#include <TolvanApp/ItemList/ItemPreviewPopover.h>

#include <TolvanApp/ItemList/ItemPreview.h>

#include <TolvanUI/Animator.h>
#include <TolvanUI/BasicAnimation.h>
#include <TolvanUI/Palette.h>

#include <Platform/MainThreadCheck.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace Tolvan {

namespace {

constexpr double kCornerRadius = 10;
const QString kOpeningKey = QStringLiteral("opening");

} // namespace

// Drawn over the whole popover while it opens: the picture of the popover as
// it will stand, scaled about the point nearest the card and faded by the
// progress. It hides what lies under it and lets clicks through.
class ItemPreviewPopover::OpeningPicture final : public QWidget {
public:
    OpeningPicture(ItemPreviewPopover& popover, QPixmap picture, QPointF origin)
        : QWidget(&popover)
        , m_popover(popover)
        , m_picture(std::move(picture))
        , m_origin(origin)
    {
        setObjectName(QStringLiteral("itemPreviewOpening"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        setGeometry(popover.rect());
        raise();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const double progress = m_popover.openingProgress().value_or(1.0);
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(progress);
        const double scale = kOpeningScale + (1.0 - kOpeningScale) * progress;
        painter.translate(m_origin);
        painter.scale(scale, scale);
        painter.translate(-m_origin);
        painter.drawPixmap(QRectF(rect()), m_picture, QRectF(m_picture.rect()));
    }

private:
    ItemPreviewPopover& m_popover;
    QPixmap m_picture;
    QPointF m_origin;
};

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
    // Its completion would reach back into this half-destroyed popover.
    m_animator.reset();
}

ItemPreview* ItemPreviewPopover::preview() const { return m_preview.data(); }

void ItemPreviewPopover::show(ItemPreview* preview, const QRect& anchor, const QRect& screenArea,
    TolvanUI::Animated animated)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    endOpening();
    if (ItemPreview* shown = m_preview.data(); shown && shown != preview)
        shown->deleteLater();
    m_preview = preview;
    preview->setParent(this);
    preview->move(kRim, kRim);
    // Above the anchor where it fits, else below where it fits, else on the
    // side with more room, made smaller to fit there: never over the anchor
    // nor past the screen.
    const QSize wanted = preview->size() + QSize(2 * kRim, 2 * kRim);
    const int roomAbove = anchor.top() - kGap - screenArea.top();
    const int roomBelow = screenArea.bottom() - anchor.bottom() - kGap;
    const bool isAbove = wanted.height() <= roomAbove || (wanted.height() > roomBelow && roomAbove >= roomBelow);
    const QSize most(screenArea.width(), std::max(isAbove ? roomAbove : roomBelow, kLeastHeight));
    if (const QSize fitted = wanted.boundedTo(most); fitted != wanted)
        preview->setFixedSize(fitted - QSize(2 * kRim, 2 * kRim));
    preview->show();
    const QSize size = preview->size() + QSize(2 * kRim, 2 * kRim);
    resize(size);

    int x = anchor.center().x() - size.width() / 2;
    int y = isAbove ? anchor.top() - kGap - size.height() : anchor.bottom() + kGap;
    x = std::clamp(x, screenArea.left(), std::max(screenArea.left(), screenArea.right() - size.width()));
    y = std::clamp(y, screenArea.top(), std::max(screenArea.top(), screenArea.bottom() - size.height()));
    move(x, y);
    if (animated == TolvanUI::Animated::yes) {
        // The middle of the edge that faces the card, kept inside.
        const double originX = std::clamp(double(anchor.center().x() - x), 0.0, double(size.width()));
        startOpening(QPointF(originX, isAbove ? size.height() : 0));
    }
    m_isDisplayed = true;
    QWidget::show();
    update();
}

void ItemPreviewPopover::startOpening(const QPointF& origin)
{
    // The picture is taken before the popover shows, so its first frame
    // already hides the preview.
    m_openingPicture = new OpeningPicture(*this, grab(), origin);
    m_openingProgress = 0.0;
    m_openingPicture->show();
    if (!m_animator)
        m_animator = std::make_unique<TolvanUI::Animator>();
    const QPointer<ItemPreviewPopover> guard(this);
    m_animator->add(TolvanUI::BasicAnimation<double>(0.0, 1.0, kOpeningDuration,
                        [guard](const double& progress) {
                            if (auto* self = guard.data(); self && self->m_openingPicture) {
                                self->m_openingProgress = progress;
                                self->m_openingPicture->update();
                            }
                        },
                        [guard](bool) {
                            if (auto* self = guard.data())
                                self->endOpening();
                        }),
        kOpeningKey);
    m_animator->start();
}

void ItemPreviewPopover::endOpening()
{
    m_openingProgress.reset();
    if (m_animator)
        m_animator->removeAnimation(kOpeningKey);
    if (OpeningPicture* picture = m_openingPicture.data()) {
        m_openingPicture = nullptr;
        picture->hide();
        picture->deleteLater();
    }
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
