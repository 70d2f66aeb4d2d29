#include "BottomSheetContentViews.h"

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/SwitchToggle.h>
#include <TolvanUI/SymbolView.h>
#include <TolvanUI/ViewAnimation.h>

#include <Platform/AnimatedProperties.h>
#include <Platform/MainThreadCheck.h>

#include <QButtonGroup>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace TolvanOnboarding::BottomSheetParts {

namespace {

constexpr int kStepSpacing = 8;
constexpr int kSuccessPointSize = SuccessContentView::kPointSize;
constexpr int kGalleryPageHeight = 240;
constexpr int kGalleryPadding = 24;

QLabel* wrappingLabel(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent)
{
    return new WrappingLabel(text, font, alignment, parent);
}

// Paints the card behind the switch.
class RoundedCard final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), ToggleContentView::kCornerRadius, ToggleContentView::kCornerRadius);
        painter.fillPath(path, TolvanUI::Palette::raisedGroupedBackground().resolved(this));
    }
};

// One picture, filling the page with its aspect ratio kept (cropped).
class GalleryPage final : public QWidget {
public:
    GalleryPage(QImage image, QWidget* parent)
        : QWidget(parent)
        , m_image(std::move(image))
    {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(kGalleryPageHeight);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (m_image.isNull() || width() == 0 || height() == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF scaled = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(),
            scaled.height());
        painter.setClipRect(rect());
        painter.drawImage(target, m_image);
    }

private:
    QImage m_image;
};

// A page's number above the pages, like a tab: the chosen page's number
// stands in a filled accent capsule, the others in the accent colour.
class PageButton final : public QAbstractButton {
public:
    PageButton(int number, QWidget* parent)
        : QAbstractButton(parent)
    {
        setText(QString::number(number));
        setCheckable(true);
        setFont(TolvanUI::semibold(TolvanUI::Fonts::callout()));
        setCursor(Qt::PointingHandCursor);
    }

    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return { std::max(metrics.horizontalAdvance(text()) + 20, 28), metrics.height() + 8 };
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = TolvanUI::Palette::accent().resolved(this);
        if (isChecked()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        }
        painter.setPen(isChecked() ? QColor(Qt::white) : accent);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

WrappingLabel::WrappingLabel(const QString& text, const QFont& font, Qt::Alignment alignment, QWidget* parent)
    : QLabel(text, parent)
{
    setFont(font);
    setWordWrap(true);
    setAlignment(alignment | Qt::AlignTop);
    setTextFormat(Qt::PlainText);
    // Replacing the policy must keep the height-for-width that wrapping set.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize WrappingLabel::minimumSizeHint() const
{
    return { QLabel::minimumSizeHint().width(), fontMetrics().height() };
}

PaddingView::PaddingView(int padding, QWidget* parent)
    : QWidget(parent)
    , m_padding(padding)
{
    setFixedHeight(padding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

StepsContentView::StepsContentView(const QStringList& steps, QWidget* parent)
    : QWidget(parent)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    // Steps read from the leading edge across the whole row.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // One grid rather than a row layout per step: nested rows would size
    // each wrapped step at its narrowest width and leave gaps.
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(kStepSpacing);
    if (steps.size() == 1) {
        grid->addWidget(wrappingLabel(steps.front(), TolvanUI::Fonts::body(), Qt::AlignLeading, this), 0, 0);
        return;
    }
    grid->setColumnStretch(1, 1);
    for (qsizetype index = 0; index < steps.size(); ++index) {
        auto* numeral = new TolvanUI::SymbolView(QString::number(index + 1) + QStringLiteral(".circle"),
            TolvanUI::pointSize(TolvanUI::TextStyle::Body), Platform::Color::system(Platform::SystemColor::Blue), this);
        numeral->setObjectName(QStringLiteral("stepNumeral"));
        grid->addWidget(numeral, int(index), 0, Qt::AlignTop);
        grid->addWidget(wrappingLabel(steps[index], TolvanUI::Fonts::body(), Qt::AlignLeading, this), int(index), 1);
    }
}

SuccessContentView::SuccessContentView(QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TolvanUI::SymbolView(QStringLiteral("checkmark.circle.fill"), kSuccessPointSize,
                          Platform::Color::system(Platform::SystemColor::Green), this),
        0, Qt::AlignHCenter);
}

ToggleContentView::ToggleContentView(const QString& title, bool isOn, std::function<void(bool)> onChange,
    QWidget* parent)
    : QWidget(parent)
    , m_card(new RoundedCard(this))
    , m_onChange(std::move(onChange))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 48, 0, 24);
    outer->addWidget(m_card);
    auto* row = new QHBoxLayout(m_card);
    row->setContentsMargins(16, 12, 16, 12);
    m_label = wrappingLabel(title, TolvanUI::Fonts::callout(), Qt::AlignLeading, m_card);
    m_toggle = new TolvanUI::SwitchToggle(m_card);
    m_toggle->setChecked(isOn);
    m_toggle->setAccessibleName(title);
    row->addWidget(m_label, 1);
    row->addWidget(m_toggle, 0, Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) {
        if (m_onChange)
            m_onChange(on);
    });
}

void ToggleContentView::setTitle(const QString& title)
{
    m_label->setText(title);
    m_toggle->setAccessibleName(title);
}

bool ToggleContentView::isOn() const { return m_toggle->isChecked(); }

GalleryContentView::GalleryContentView(QUuid id, QList<QImage> images, Platform::Scheduler& scheduler,
    QWidget* parent)
    : QWidget(parent)
    , m_id(id)
    , m_scheduler(scheduler)
    , m_pages(new QStackedWidget(this))
    , m_buttons(new QButtonGroup(this))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, kGalleryPadding, 0, kGalleryPadding);
    column->setSpacing(kStepSpacing);
    m_buttonRow = new QHBoxLayout;
    m_buttonRow->setSpacing(4);
    m_buttonRow->addStretch();
    m_buttonRow->addStretch();
    column->addLayout(m_buttonRow);
    column->addWidget(m_pages);
    watchDrags(*m_pages);
    m_buttons->setExclusive(true);
    connect(m_buttons, &QButtonGroup::idClicked, this, [this](int index) { select(index, false); });
    setImages(std::move(images));
}

void GalleryContentView::setImages(QList<QImage> images)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    for (QAbstractButton* button : m_buttons->buttons()) {
        m_buttons->removeButton(button);
        delete button;
    }
    while (QWidget* page = m_pages->widget(0)) {
        m_pages->removeWidget(page);
        delete page;
    }
    for (qsizetype index = 0; index < images.size(); ++index) {
        auto* button = new PageButton(int(index) + 1, this);
        m_buttons->addButton(button, int(index));
        // Between the two stretches that centre the row.
        m_buttonRow->insertWidget(m_buttonRow->count() - 1, button);
        watchDrags(*button);
        m_pages->addWidget(new GalleryPage(images[index], m_pages));
    }
    // The page chosen stays chosen while the gallery has it.
    const int chosen = m_selection;
    select(chosen, false);
}

GalleryContentView::~GalleryContentView() = default;

int GalleryContentView::pageCount() const { return m_pages->count(); }
QAbstractButton* GalleryContentView::pageButton(int index) const { return m_buttons->button(index); }
QWidget* GalleryContentView::pages() const { return m_pages; }

void GalleryContentView::startTimer()
{
    stopTimer();
    select(0, false);
    m_timer = m_scheduler.scheduleRepeating(kInterval, Platform::Duration(0), [this] { showNextImage(); });
}

void GalleryContentView::stopTimer()
{
    if (m_timer)
        m_timer->invalidate();
    m_timer.reset();
}

void GalleryContentView::showNextImage()
{
    if (m_selection < pageCount() - 1) {
        select(m_selection + 1, true);
        return;
    }
    stopTimer();
}

void GalleryContentView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        startTimer();
}

void GalleryContentView::select(int index, bool animated)
{
    m_selection = index;
    if (index < 0 || index >= pageCount())
        return;
    if (auto* button = m_buttons->button(index))
        button->setChecked(true);
    QWidget* page = m_pages->widget(index);
    if (page == m_pages->currentWidget())
        return;
    m_pages->setCurrentIndex(index);
    if (!animated)
        return;
    // The arriving page fades in over the one that was shown.
    Platform::setAlpha(*page, 0);
    TolvanUI::animate(std::nullopt, Platform::TimingFunction::defaultTiming(), TolvanUI::Animated::yes,
        [page] { Platform::setAlpha(*page, 1); });
}

void GalleryContentView::watchDrags(QWidget& widget) { widget.installEventFilter(this); }

bool GalleryContentView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        m_pressed = true;
        m_pressPosition = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        break;
    case QEvent::MouseMove:
        if (m_pressed) {
            const QPoint moved = static_cast<QMouseEvent*>(event)->globalPosition().toPoint() - m_pressPosition;
            if (std::hypot(moved.x(), moved.y()) >= kDragDistance)
                stopTimer();
        }
        break;
    case QEvent::MouseButtonRelease:
        m_pressed = false;
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace TolvanOnboarding::BottomSheetParts
