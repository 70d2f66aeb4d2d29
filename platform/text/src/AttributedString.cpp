/*
 * Holds a text together with runs of attributes that cover it from start to end, the run lengths
 * adding up to the text's size. Text enters through append, which normalizes the attributes and
 * widens the last run when they match, so neighbouring runs differ and empty ones do not arise. A
 * run does not store its position, so lookup and substring count off lengths from the front.
 */
#include <Platform/AttributedString.h>

#include <algorithm>
#include <cmath>

namespace Platform {

TextAttributes TextAttributes::normalized() const
{
    TextAttributes result = *this;
    auto normalizeColor = [](std::optional<QColor>& color) {
        if (!color)
            return;
        // QColor's equality also compares the colour model, so the same red given as HSV and as
        // RGB would split a run.
        if (!color->isValid())
            color.reset();
        else if (color->spec() != QColor::Rgb)
            color = color->toRgb();
    };
    normalizeColor(result.foregroundColor);
    normalizeColor(result.backgroundColor);
    // NaN would make the attributes unequal to themselves.
    if (result.fontSize && !(std::isfinite(*result.fontSize) && *result.fontSize > 0))
        result.fontSize.reset();
    // Zero and negative values are meaningful here, unlike for the font size, so only infinities
    // and NaN are dropped.
    for (std::optional<double>* value : { &result.kern, &result.baselineOffset }) {
        if (*value && !std::isfinite(**value))
            value->reset();
    }
    return result;
}

AttributedString::AttributedString(const QString& text, const TextAttributes& attributes)
{
    append(text, attributes);
}

TextAttributes AttributedString::attributesAt(qsizetype position) const
{
    if (position < 0)
        return {};
    for (const AttributeRun& run : m_runs) {
        // With runs of 3 and 2, position 4 becomes 1 and falls in the second run; position 5, the
        // end of the text, leaves the loop and gets default attributes.
        if (position < run.length)
            return run.attributes;
        position -= run.length;
    }
    return {};
}

bool AttributedString::hasNoAttributes() const
{
    return std::all_of(m_runs.begin(), m_runs.end(), [](const AttributeRun& run) { return run.attributes.isEmpty(); });
}

void AttributedString::append(const QString& text, const TextAttributes& attributes)
{
    if (text.isEmpty())
        return;
    m_text.append(text);
    // Attributes read back from a run are already normalized; most appends
    // continue the last run, so that case avoids the copy.
    if (!m_runs.empty() && m_runs.back().attributes == attributes) {
        m_runs.back().length += text.size();
        return;
    }
    TextAttributes normalized = attributes.normalized();
    if (!m_runs.empty() && m_runs.back().attributes == normalized) {
        m_runs.back().length += text.size();
        return;
    }
    m_runs.push_back(AttributeRun { text.size(), std::move(normalized) });
}

void AttributedString::append(const AttributedString& other)
{
    // Appending grows m_runs, which would invalidate the loop's iterators if it walked this same
    // object.
    if (&other == this) {
        const AttributedString copy = other;
        append(copy);
        return;
    }
    qsizetype position = 0;
    for (const AttributeRun& run : other.m_runs) {
        append(other.m_text.mid(position, run.length), run.attributes);
        position += run.length;
    }
}

AttributedString& AttributedString::operator+=(const AttributedString& other)
{
    append(other);
    return *this;
}

AttributedString AttributedString::substring(qsizetype position, qsizetype length) const
{
    const qsizetype size = m_text.size();
    const qsizetype start = std::clamp<qsizetype>(position, 0, size);
    // Limiting the length to what is left keeps the sum from overflowing: in a text of 5, position
    // 3 and length 10 end at 5.
    const qsizetype end = length < 0 ? size : start + std::min(length, size - start);

    AttributedString result;
    qsizetype runStart = 0;
    for (const AttributeRun& run : m_runs) {
        const qsizetype runEnd = runStart + run.length;
        const qsizetype from = std::max(runStart, start);
        const qsizetype to = std::min(runEnd, end);
        if (from < to)
            result.append(m_text.mid(from, to - from), run.attributes);
        if (runEnd >= end)
            break;
        runStart = runEnd;
    }
    return result;
}

} // namespace Platform
