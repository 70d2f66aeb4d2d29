#include <TolvanApp/Cards/ItemCellDateLabel.h>

#include <TolvanCore/ItemDateFormatter.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ViewLayout.h>
#include <TolvanUI/XXLayoutAnchorProvider.h>

#include <Platform/AppearanceOverride.h>
#include <Platform/MainThreadCheck.h>

#include <QLabel>
#include <QPointer>

namespace Tolvan {

ItemCellDateLabel::ItemCellDateLabel(Platform::Clock& clock, Platform::Scheduler& scheduler, QWidget* parent)
    : LayerBackedView(parent)
    , m_clock(clock)
    , m_scheduler(scheduler)
    , m_date(Platform::toTimestamp(clock.now()))
    , m_textColor(TolvanUI::Palette::paletteWhite())
    , m_textField(new QLabel)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    m_textField->setFont(TolvanUI::Fonts::callout());
    m_textField->setTextFormat(Qt::PlainText);
    TolvanUI::addSubviews(*this, { m_textField },
        [this] { return TolvanUI::XXLayoutAnchorProvider(m_textField).pinEdges(this); });
    applyTextColor();
}

ItemCellDateLabel::~ItemCellDateLabel() = default;

const TolvanCore::ItemDateFormatter& ItemCellDateLabel::sharedFormatter()
{
    static const TolvanCore::ItemDateFormatter formatter;
    return formatter;
}

void ItemCellDateLabel::setDate(Platform::Timestamp date)
{
    // The first date always renders: the label starts at the current date,
    // which an item copied this very moment also has.
    if (date == m_date && m_hasRendered)
        return;
    refresh(date, m_isCompact);
    m_date = date;
}

void ItemCellDateLabel::refresh(Platform::Timestamp date, bool compact)
{
    m_hasRendered = true;
    const Platform::Timestamp now = Platform::toTimestamp(m_clock.now());
    const TolvanCore::ItemDateFormatter& formatter = sharedFormatter();
    const TolvanCore::ItemDateFormatter::Style style = compact
        ? TolvanCore::ItemDateFormatter::Style { TolvanCore::ItemDateFormatter::RelativeAbbreviated { now } }
        : TolvanCore::ItemDateFormatter::Style { TolvanCore::ItemDateFormatter::Relative { now } };
    m_textField->setText(formatter.string(date, style));
    setToolTip(formatter.string(date, TolvanCore::ItemDateFormatter::Absolute {}));
    updateGeometry();

    // The old timer is invalidated as its wrapper goes.
    m_updateTimer.reset();
    QPointer<ItemCellDateLabel> guard(this);
    m_updateTimer.emplace(m_scheduler.scheduleOnce(Platform::Duration(kRefreshInterval), [guard, date, compact] {
        if (guard)
            guard->refresh(date, compact);
    }));
}

void ItemCellDateLabel::setTextColor(const Platform::Color& color)
{
    if (color == m_textColor)
        return;
    m_textColor = color;
    applyTextColor();
}

QString ItemCellDateLabel::text() const { return m_textField->text(); }

QSize ItemCellDateLabel::sizeHint() const { return m_textField->sizeHint(); }

void ItemCellDateLabel::applyTextColor()
{
    QPalette palette = m_textField->palette();
    palette.setColor(QPalette::WindowText, m_textColor.resolved(this));
    m_textField->setPalette(palette);
}

bool ItemCellDateLabel::event(QEvent* event)
{
    if (Platform::isAppearanceChange(*event))
        applyTextColor();
    // Coming into view (the panel shown again, a card taken back into use):
    // the text rendered last may be up to a refresh interval old, and much
    // older after a suspend, which stops the monotonic timer while the wall
    // clock goes on. Cards next to each other must agree on their order.
    if (event->type() == QEvent::Show && m_hasRendered)
        refresh(m_date, m_isCompact);
    return LayerBackedView::event(event);
}

} // namespace Tolvan
