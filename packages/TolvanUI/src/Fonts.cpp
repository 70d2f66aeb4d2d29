/*
 * Derives fonts for text styles from the application's font. Each style has a size designed for a
 * 13 pt desktop font and a weight; the size is scaled to the actual desktop font on every call, so
 * a changed application font shows in the next font asked for.
 */
#include <TolvanUI/Fonts.h>

#include <QGuiApplication>

namespace TolvanUI {

namespace {

constexpr qreal kReferenceSize = 13.0;

struct StyleEntry {
    qreal points;
    QFont::Weight weight;
};

StyleEntry entryOf(TextStyle style)
{
    switch (style) {
    case TextStyle::LargeTitle: return { 26, QFont::Normal };
    case TextStyle::Title1: return { 22, QFont::Normal };
    case TextStyle::Title2: return { 17, QFont::Normal };
    case TextStyle::Title3: return { 15, QFont::Normal };
    case TextStyle::Headline: return { 13, QFont::DemiBold };
    case TextStyle::Subheadline: return { 11, QFont::Normal };
    case TextStyle::Body: return { 13, QFont::Normal };
    case TextStyle::Callout: return { 12, QFont::Normal };
    case TextStyle::Footnote:
    case TextStyle::Caption1:
    case TextStyle::Caption2: return { 10, QFont::Normal };
    }
    // Reached only by a value outside the listed styles.
    return { kReferenceSize, QFont::Normal };
}

// The desktop's font size in points; a font set in pixels counts 0.75 pt a pixel.
qreal desktopPointSize(const QFont& desktop)
{
    // Qt reports a point size of -1 for a font set in pixels, so such a font falls to the next
    // test: 16 px counts as 12 pt.
    if (desktop.pointSizeF() > 0)
        return desktop.pointSizeF();
    if (desktop.pixelSize() > 0)
        return desktop.pixelSize() * 0.75;
    return kReferenceSize;
}

} // namespace

qreal pointSize(TextStyle style)
{
    // With a 10 pt desktop font, LargeTitle is 26 * 10 / 13 = 20 pt.
    return entryOf(style).points * desktopPointSize(QGuiApplication::font()) / kReferenceSize;
}

QFont preferredFont(TextStyle style)
{
    QFont font = QGuiApplication::font();
    font.setPointSizeF(pointSize(style));
    font.setWeight(entryOf(style).weight);
    return font;
}

QFont withWeight(const QFont& font, QFont::Weight weight)
{
    // Only the size is taken from the argument; family, italics and the rest come from the
    // application's font.
    QFont result = QGuiApplication::font();
    if (font.pointSizeF() > 0)
        result.setPointSizeF(font.pointSizeF());
    else if (font.pixelSize() > 0)
        result.setPixelSize(font.pixelSize());
    result.setWeight(weight);
    return result;
}

namespace Fonts {

QFont boldTitle() { return withWeight(title1(), QFont::Bold); }
QFont boldTitle2() { return withWeight(title2(), QFont::Bold); }

} // namespace Fonts

} // namespace TolvanUI
