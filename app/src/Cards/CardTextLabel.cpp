#include <TolvanApp/Cards/CardTextLabel.h>

#include <Platform/AppearanceOverride.h>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>
#include <limits>

namespace Tolvan {

namespace {

const QString kEllipsis = QStringLiteral("\u2026");

int ceiled(qreal value) { return static_cast<int>(std::ceil(value - 1e-6)); }

} // namespace

CardTextLabel::CardTextLabel(QWidget* parent)
    : QWidget(parent)
    , m_textColor(Qt::black)
    , m_font(font())
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void CardTextLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    textDidChange();
}

void CardTextLabel::setTextColor(const Platform::Color& color)
{
    m_textColor = color;
    update();
}

void CardTextLabel::setLabelFont(const QFont& font)
{
    m_font = font;
    textDidChange();
}

void CardTextLabel::setCentered(bool centered)
{
    m_centered = centered;
    update();
}

void CardTextLabel::setWrapping(Wrapping wrapping)
{
    m_wrapping = wrapping;
    textDidChange();
}

void CardTextLabel::setTruncation(Truncation truncation)
{
    m_truncation = truncation;
    textDidChange();
}

void CardTextLabel::setMaximumLines(int lines)
{
    if (lines == m_maximumLines)
        return;
    m_maximumLines = std::max(0, lines);
    textDidChange();
}

void CardTextLabel::textDidChange()
{
    m_cache.reset();
    m_sizeHint.reset();
    updateGeometry();
    update();
    contentDidChange();
}

QStringList CardTextLabel::wrapped(const QString& text, int width) const
{
    // Line breaks of the text always break; within a paragraph only a label
    // that wraps breaks again.
    QStringList result;
    // Compiled once: every card lays its labels out on each reload.
    static const QRegularExpression paragraphBreak(QStringLiteral("\r\n|[\n\r\u2028\u2029]"));
    const QStringList paragraphs = text.split(paragraphBreak);
    for (const QString& paragraph : paragraphs) {
        if (m_wrapping == Wrapping::None || paragraph.isEmpty()) {
            result.append(paragraph);
            continue;
        }
        QTextLayout layout(paragraph, m_font);
        QTextOption option;
        option.setWrapMode(m_wrapping == Wrapping::Words ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            result.append(paragraph.mid(line.textStart(), line.textLength()));
        }
        layout.endLayout();
    }
    return result;
}

CardTextLabel::Lines CardTextLabel::layOut(int width) const
{
    if (m_cache && m_cache->first == width)
        return m_cache->second;
    Lines result;
    const QFontMetricsF metrics(m_font);
    const QStringList all = wrapped(m_text, width);
    const bool fits = m_maximumLines == 0 || all.size() <= m_maximumLines;
    if (fits) {
        result.lines = all;
        // A line too wide for an unwrapped label is cut like a last line.
        for (QString& line : result.lines) {
            if (metrics.horizontalAdvance(line) > width) {
                line = metrics.elidedText(line, m_truncation == Truncation::Head ? Qt::ElideLeft : Qt::ElideRight, width);
                result.truncated = true;
            }
        }
    } else if (m_truncation == Truncation::Tail) {
        result.lines = all.mid(0, m_maximumLines);
        // The last visible line runs on with the rest of the text, cut
        // where the width ends.
        QString rest = result.lines.back();
        for (qsizetype i = m_maximumLines; i < all.size(); ++i)
            rest += (m_wrapping == Wrapping::None ? QStringLiteral(" ") : QString()) + all[i];
        QString elided = metrics.elidedText(rest, Qt::ElideRight, width);
        if (!elided.endsWith(kEllipsis))
            elided += kEllipsis;
        result.lines.back() = elided;
        result.truncated = true;
    } else {
        // The longest end of the text that fits the lines with an ellipsis
        // in front: found by halving the cut.
        qsizetype low = 1, high = m_text.size();
        while (low < high) {
            const qsizetype cut = (low + high) / 2;
            if (wrapped(kEllipsis + m_text.mid(cut), width).size() <= m_maximumLines)
                high = cut;
            else
                low = cut + 1;
        }
        result.lines = wrapped(kEllipsis + m_text.mid(low), width).mid(0, m_maximumLines);
        result.truncated = true;
    }
    m_cache.emplace(width, result);
    return result;
}

QStringList CardTextLabel::visibleLines() const { return layOut(width()).lines; }

bool CardTextLabel::isTruncated() const { return layOut(width()).truncated; }

QSize CardTextLabel::fittingSize() const
{
    const QFontMetricsF metrics(m_font);
    if (m_wrapping == Wrapping::None) {
        qreal widest = 0;
        const QStringList lines = wrapped(m_text, width());
        for (const QString& line : lines)
            widest = std::max(widest, metrics.horizontalAdvance(line));
        return QSize(ceiled(widest), ceiled(metrics.lineSpacing() * lines.size()));
    }
    return QSize(width(), ceiled(metrics.lineSpacing() * wrapped(m_text, width()).size()));
}

QSize CardTextLabel::sizeHint() const
{
    if (m_sizeHint)
        return *m_sizeHint;
    const QFontMetricsF metrics(m_font);
    qreal widest = 0;
    for (const QString& line : wrapped(m_text, std::numeric_limits<int>::max() / 2))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    const int lines = m_wrapping == Wrapping::None ? std::max<int>(1, layOut(std::numeric_limits<int>::max() / 2).lines.size()) : 1;
    m_sizeHint = QSize(ceiled(widest), ceiled(metrics.lineSpacing() * lines));
    return *m_sizeHint;
}

QSize CardTextLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

bool CardTextLabel::hasHeightForWidth() const { return true; }

int CardTextLabel::heightForWidth(int width) const
{
    const QFontMetricsF metrics(m_font);
    return ceiled(metrics.lineSpacing() * std::max<qsizetype>(1, layOut(width).lines.size()));
}

bool CardTextLabel::event(QEvent* event)
{
    if (event->type() == QEvent::Resize)
        m_cache.reset();
    if (Platform::isAppearanceChange(*event))
        update();
    return QWidget::event(event);
}

void CardTextLabel::paintEvent(QPaintEvent*)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    painter.setFont(m_font);
    painter.setPen(m_textColor.resolved(this));
    const QFontMetricsF metrics(m_font);
    const Qt::Alignment alignment = m_centered ? Qt::AlignHCenter : (Qt::AlignLeading | Qt::AlignTop);
    qreal y = 0;
    for (const QString& line : visibleLines()) {
        painter.drawText(QRectF(0, y, width(), metrics.lineSpacing()), int(alignment | Qt::AlignTop), line);
        y += metrics.lineSpacing();
    }
}

} // namespace Tolvan
