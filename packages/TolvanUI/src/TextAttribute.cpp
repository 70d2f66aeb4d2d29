/*
 * Turns lists of single attributes into the platform's attribute sets and strings. An attribute
 * holds one value of several possible types, and applyTo() writes the fields belonging to that
 * type. Lists are applied in order, so where two attributes set the same field, the later one
 * wins.
 */
#include <TolvanUI/TextAttribute.h>

namespace TolvanUI {

namespace {

// Gathers several lambdas into one callable, so that std::visit picks the one matching the held
// type.
template<class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template<class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

// Built on first use and shared from then on, so the returned reference stays good for callers to
// keep until the program exits.
const TextAttribute& TextAttribute::black()
{
    static const TextAttribute attribute = foregroundColor(Qt::black);
    return attribute;
}

const TextAttribute& TextAttribute::white()
{
    static const TextAttribute attribute = foregroundColor(Qt::white);
    return attribute;
}

const TextAttribute& TextAttribute::centered()
{
    static const TextAttribute attribute = alignment(Platform::TextAlignment::Center);
    return attribute;
}

const TextAttribute& TextAttribute::rightAligned()
{
    static const TextAttribute attribute = alignment(Platform::TextAlignment::Right);
    return attribute;
}

// Fields of other types keep what they had. A font sets family, size, bold and italic together, so
// a regular font also undoes an earlier bold.
void TextAttribute::applyTo(Platform::TextAttributes& attributes) const
{
    std::visit(Overloaded {
                   [&](const QFont& font) {
                       attributes.fontFamily = font.family();
                       // A font sized in pixels reports a point size of -1. Its pixels are then
                       // converted at 96 to the inch, so 16 pixels become 12 points; with neither
                       // size known, the field is emptied.
                       attributes.fontSize = font.pointSizeF() > 0 ? std::optional<double>(font.pointSizeF())
                           : font.pixelSize() > 0                  ? std::optional<double>(font.pixelSize() * 0.75)
                                                                   : std::nullopt;
                       // DemiBold and heavier count as bold; Medium does not.
                       attributes.bold = font.weight() >= QFont::DemiBold;
                       attributes.italic = font.italic();
                   },
                   [&](const QColor& color) { attributes.foregroundColor = color; },
                   [&](const Kern& kern) { attributes.kern = kern.points; },
                   [&](const BaselineOffset& offset) { attributes.baselineOffset = offset.points; },
                   [&](Platform::TextAlignment alignment) { attributes.alignment = alignment; },
                   [&](const QUrl& url) { attributes.link = url.toString(QUrl::FullyEncoded); },
               },
        m_value);
}

Platform::TextAttributes textAttributes(const TextAttributeList& list)
{
    Platform::TextAttributes attributes;
    for (const TextAttribute& attribute : list)
        attribute.applyTo(attributes);
    return attributes;
}

Platform::AttributedString makeAttributedString(const QString& text, const TextAttributeList& list)
{
    return Platform::AttributedString(text, textAttributes(list));
}

// Lays the list over each run's own attributes and keeps the run boundaries. Runs store lengths,
// so the start is summed up on the way: runs of 6 and 5 take the text from 0 and from 6.
Platform::AttributedString adding(const Platform::AttributedString& text, const TextAttributeList& list)
{
    Platform::AttributedString result;
    const QString& string = text.string();
    qsizetype position = 0;
    for (const Platform::AttributeRun& run : text.runs()) {
        Platform::TextAttributes attributes = run.attributes;
        for (const TextAttribute& attribute : list)
            attribute.applyTo(attributes);
        result.append(string.mid(position, run.length), attributes);
        position += run.length;
    }
    return result;
}

} // namespace TolvanUI
