/*
 * Small widgets that screens are put together from: a padded container that limits and centres its
 * content, a separator line and a round close button. The painted pieces work out their colours
 * from the widget's palette at each paint, so they keep no colour that could go stale.
 */
#include <TolvanUI/ScreenPieces.h>

#include <Platform/MainThreadCheck.h>

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace TolvanUI {

namespace {

constexpr int kMainMaximumWidth = 430;
constexpr int kButtonMaximumWidth = 380;
constexpr int kHorizontalPadding = 24;
constexpr int kBottomButtonPadding = 16;
constexpr int kGrowingStretch = 10000;

// Judges the appearance by the window background: a lightness below one half counts as dark.
bool isDark(const QPalette& palette) { return palette.color(QPalette::Window).lightnessF() < 0.5; }

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// Returns a container without a parent, which the caller has to place or own. Adding the content
// to the layout makes it a child of the container.
QWidget* withContentType(QWidget* content, ContentType type)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* container = new QWidget;
    auto* layout = new QHBoxLayout(container);
    layout->setContentsMargins(kHorizontalPadding, 0, kHorizontalPadding,
        type == ContentType::BottomButton ? kBottomButtonPadding : 0);
    content->setMaximumWidth(type == ContentType::Main ? kMainMaximumWidth : kButtonMaximumWidth);
    // Equal spaces either side centre the content. Content that grows takes
    // nearly all the room up to its maximum, the spaces the rest; other
    // content keeps its own width. (An aligned widget would never grow.)
    const bool grows = content->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag;
    layout->addStretch(1);
    // In a container 1000 wide, the padding leaves 952. Growing main content stops at its maximum
    // of 430, and the two spaces share the other 522, 261 each.
    layout->addWidget(content, grows ? kGrowingStretch : 0);
    layout->addStretch(1);
    return container;
}

Separator::Separator(int height, QWidget* parent)
    : QWidget(parent)
    , m_height(height)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(height);
}

QColor Separator::color() const { return withAlpha(palette().color(QPalette::WindowText), 0.1); }

void Separator::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), color());
}

RoundedCloseButton::RoundedCloseButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(kDiameter, kDiameter);
    // Escape goes through the button's own click, so key and mouse reach the same action.
    setShortcut(QKeySequence(Qt::Key_Escape));
    setCursor(Qt::ArrowCursor);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action)
            action();
    });
}

QColor RoundedCloseButton::fillColor() const
{
    return QColor::fromRgbF(118 / 255.0, 118 / 255.0, 128 / 255.0, isDark(palette()) ? 0.24 : 0.12);
}

// The cross fades while the button is held down, from 0.55 to 0.25 in dark and from 0.5 to 0.26 in
// light.
QColor RoundedCloseButton::crossColor() const
{
    // The secondary and tertiary label colours of the appearance.
    if (isDark(palette()))
        return withAlpha(Qt::white, isDown() ? 0.25 : 0.55);
    return withAlpha(Qt::black, isDown() ? 0.26 : 0.5);
}

void RoundedCloseButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, kDiameter, kDiameter);
    QPainterPath path;
    path.addEllipse(circle);
    painter.fillPath(path, fillColor());
    // The cross, as a medium-scale symbol sits in the circle.
    painter.setPen(QPen(crossColor(), 2.2, Qt::SolidLine, Qt::RoundCap));
    // For a diameter of 30 the inset is 10.5, so each stroke spans 10.5 to 19.5 on both axes.
    const qreal inset = kDiameter * 0.35;
    painter.drawLine(QPointF(inset, inset), QPointF(kDiameter - inset, kDiameter - inset));
    painter.drawLine(QPointF(kDiameter - inset, inset), QPointF(inset, kDiameter - inset));
}

// Limits clicks to the drawn circle by comparing squared distances. With a diameter of 30 the
// limit is 225: the corner (0, 0) gives 450 and misses, while (15, 0) gives 225 and still hits.
bool RoundedCloseButton::hitButton(const QPoint& position) const
{
    const QPointF offset = QPointF(position) - QPointF(kDiameter / 2.0, kDiameter / 2.0);
    return offset.x() * offset.x() + offset.y() * offset.y() <= (kDiameter / 2.0) * (kDiameter / 2.0);
}

} // namespace TolvanUI
