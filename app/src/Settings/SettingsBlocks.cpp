/*
 * Provides the building blocks of a settings pane: a row with wrapped text beside a control, and a
 * rounded box that stacks such rows with separators. The row has no layout of its own, so its size
 * methods and place() share the same helpers and must agree on widths and overhang. Changes in a
 * child arrive as layout requests, on which the row reports new geometry and places its children
 * again. The box leaves all arrangement to nested Qt layouts.
 */
#include <TolvanApp/Settings/SettingsBlocks.h>

#include <TolvanUI/Fonts.h>
#include <TolvanUI/Palette.h>
#include <TolvanUI/ScreenPieces.h>

#include <Platform/MainThreadCheck.h>

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace Tolvan {

namespace {

QLabel* wrappingLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // Keeps markup characters in a text literal instead of letting the label detect rich text.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    return label;
}

void setSecondaryColour(QLabel* label)
{
    // Starts from the label's own palette so that only the text colour changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, TolvanUI::Palette::secondaryLabel().resolved(label));
    label->setPalette(palette);
}

// The box behind the content: the primary content colour at 2 %, with a
// 0.5-wide separator-coloured border, both rounded at 8.
class TintedBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The inset is half the pen's width, so the whole stroke stays inside the widget: at a
        // width of 100 the path runs from 0.25 to 99.75 and the stroke from 0 to 100.
        const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QPainterPath path;
        path.addRoundedRect(bounds, GroupBoxView::kCornerRadius, GroupBoxView::kCornerRadius);
        painter.fillPath(path, TolvanUI::Palette::primaryContent().withAlpha(0.02).resolved(this));
        painter.setPen(QPen(TolvanUI::Palette::separator().resolved(this), 0.5));
        painter.drawPath(path);
    }
};

} // namespace

// The content must not be null. It becomes a child of the row and is destroyed with it.
SettingsRowView::SettingsRowView(
    const QString& title, std::optional<QString> subtitle, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , m_title(wrappingLabel(title, this))
    , m_content(content)
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    if (subtitle) {
        m_subtitle = wrappingLabel(*subtitle, this);
        m_subtitle->setFont(TolvanUI::Fonts::callout());
        setSecondaryColour(m_subtitle);
    }
    m_content->setParent(this);
    // A name the caller has already given the control wins over the row's title.
    if (m_content->accessibleName().isEmpty())
        m_content->setAccessibleName(title);
    // Its height comes from heightForWidth at the width it gets. A fixed
    // vertical policy would make the size hint's height (taken at a
    // narrower width, with more lines) its minimum, and a pane's document
    // would ask for more height than its rows take.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize SettingsRowView::contentSize() const
{
    // The later steps win, so a fixed size overrides the hint: a hint 120 wide on a control fixed
    // at 80 gives 80. The invalid hint of a plain widget, -1, comes out as 0.
    return m_content->sizeHint()
        .expandedTo(m_content->minimumSizeHint())
        .expandedTo(m_content->minimumSize())
        .boundedTo(m_content->maximumSize())
        .expandedTo(QSize(0, 0));
}

// How far a control taller than the band sticks out on either side, rounded up: 5 too tall gives
// 3, 4 gives 2, and a control that fits gives 0.
int SettingsRowView::overhang() const { return std::max(0, (contentSize().height() - kBandHeight + 1) / 2); }

int SettingsRowView::textHeight(int textWidth) const
{
    // The callers' subtraction can go below zero, for instance when the row is 100 wide and its
    // control 110.
    textWidth = std::max(textWidth, 1);
    int height = m_title->heightForWidth(textWidth);
    if (m_subtitle)
        height += kTextSpacing + m_subtitle->heightForWidth(textWidth);
    return height;
}

int SettingsRowView::heightForWidth(int width) const
{
    const int textWidth = width - contentSize().width() - kMinimumGap;
    // The text starts at the band's top, so the overhang is added above and below it. With an
    // overhang of 3 and a text of 60 in a lower band, the row is 66 high.
    return 2 * overhang() + std::max(textHeight(textWidth), kBandHeight);
}

QSize SettingsRowView::sizeHint() const
{
    int textWidth = m_title->sizeHint().width();
    if (m_subtitle)
        textWidth = std::max(textWidth, m_subtitle->sizeHint().width());
    // Limits only the preferred width: longer texts are measured as wrapped at 320, yet the row
    // may still be laid out wider.
    textWidth = std::min(textWidth, 320);
    const int width = textWidth + kMinimumGap + contentSize().width();
    return { width, heightForWidth(width) };
}

QSize SettingsRowView::minimumSizeHint() const
{
    // The height comes from heightForWidth at the width the row gets; a
    // height taken at the narrowest width would wrap the texts into many
    // lines and make every pane scroll.
    return { 80 + kMinimumGap + contentSize().width(), 2 * overhang() + kBandHeight };
}

QRect SettingsRowView::band() const { return QRect(0, overhang(), width(), kBandHeight); }

void SettingsRowView::place()
{
    const QSize control = contentSize();
    // With a control 5 taller than the band, top is 3 and the centring adds -5 / 2 = -2, so the
    // control starts at 1 and ends exactly at the row's lower edge.
    const int top = overhang();
    // Centred on the band, whether smaller or taller than it.
    m_content->setGeometry(width() - control.width(), top + (kBandHeight - control.height()) / 2, control.width(),
        control.height());
    // Must match the text width in heightForWidth(), or the labels would wrap into a different
    // number of lines than the row has height for.
    const int textWidth = std::max(1, width() - control.width() - kMinimumGap);
    const int titleHeight = m_title->heightForWidth(textWidth);
    m_title->setGeometry(0, top, textWidth, titleHeight);
    if (m_subtitle)
        m_subtitle->setGeometry(
            0, top + titleHeight + kTextSpacing, textWidth, m_subtitle->heightForWidth(textWidth));
}

void SettingsRowView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

bool SettingsRowView::event(QEvent* event)
{
    // Qt posts this to a parent without a layout when a child's size hint changes. The row passes
    // the news up and also places its children itself, since its own size may stay the same.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    } else if (event->type() == QEvent::PaletteChange && m_subtitle) {
        // The subtitle's text colour was set explicitly, so it does not follow the new palette
        // until it is resolved again.
        setSecondaryColour(m_subtitle);
    }
    return QWidget::event(event);
}

GroupBoxView::GroupBoxView(QWidget* label, QWidget* parent)
    : QWidget(parent)
    , m_label(label)
    , m_box(new TintedBox(this))
    , m_content(new QVBoxLayout(m_box))
{
    TOLVAN_REQUIRE_MAIN_THREAD();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The label is optional. Its holder has the same side padding as the box, which lines the
    // label up with the rows below.
    if (m_label) {
        auto* labelHolder = new QWidget(this);
        auto* labelLayout = new QVBoxLayout(labelHolder);
        labelLayout->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
        labelLayout->addWidget(m_label);
        column->addWidget(labelHolder);
    }
    column->addWidget(m_box);
    m_content->setContentsMargins(kHorizontalPadding, kVerticalPadding, kHorizontalPadding, kVerticalPadding);
    m_content->setSpacing(kSpacing);
}

// The header is returned without a parent, so the caller has to put it in a layout or another
// widget.
QWidget* GroupBoxView::header(const QString& title, const QString& subtitle)
{
    auto* header = new QWidget;
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto* titleLabel = wrappingLabel(title, header);
    titleLabel->setFont(TolvanUI::semibold(TolvanUI::Fonts::body()));
    auto* subtitleLabel = wrappingLabel(subtitle, header);
    subtitleLabel->setFont(TolvanUI::Fonts::subheadline());
    setSecondaryColour(subtitleLabel);
    layout->addWidget(titleLabel);
    layout->addWidget(subtitleLabel);
    return header;
}

QWidget* GroupBoxView::title(const QString& title)
{
    auto* label = wrappingLabel(title, nullptr);
    label->setFont(TolvanUI::semibold(TolvanUI::Fonts::body()));
    return label;
}

void GroupBoxView::addWidget(QWidget* widget) { m_content->addWidget(widget); }

void GroupBoxView::addRows(std::initializer_list<QWidget*> rows)
{
    bool first = true;
    for (QWidget* row : rows) {
        // Separators go only between the rows of one call: three rows get two, a single row none.
        // A second call puts no separator before its first row.
        if (!first)
            m_content->addWidget(new TolvanUI::Separator(1, m_box));
        first = false;
        m_content->addWidget(row);
    }
}

} // namespace Tolvan
