/*
 * Translates text attributes into a Qt character format. A property is set only when its attribute
 * is, so whatever is left out still comes from the document's default font and colours.
 */
#include "TextCharFormat.h"

#include <QStringList>

namespace Platform {

QTextCharFormat textCharFormat(const TextAttributes& attributes)
{
    QTextCharFormat format;
    if (attributes.bold)
        format.setFontWeight(QFont::Bold);
    if (attributes.italic)
        format.setFontItalic(true);
    if (attributes.underline)
        format.setFontUnderline(true);
    if (attributes.strikethrough)
        format.setFontStrikeOut(true);
    if (!attributes.fontFamily.isEmpty())
        format.setFontFamilies(QStringList { attributes.fontFamily });
    if (attributes.fontSize)
        format.setFontPointSize(*attributes.fontSize);
    if (attributes.foregroundColor)
        format.setForeground(*attributes.foregroundColor);
    if (attributes.backgroundColor)
        format.setBackground(*attributes.backgroundColor);
    if (!attributes.link.isEmpty()) {
        // The address alone is not enough: Qt treats text as a link when the anchor flag is set.
        format.setAnchor(true);
        format.setAnchorHref(attributes.link);
    }
    return format;
}

} // namespace Platform
