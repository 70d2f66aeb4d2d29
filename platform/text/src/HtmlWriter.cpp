#include <Platform/HtmlWriter.h>

#include <Platform/TextError.h>

#include "IsolatedTextDocument.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace Platform {

namespace {

QTextCharFormat formatOf(const TextAttributes& attributes)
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
        format.setAnchor(true);
        format.setAnchorHref(attributes.link);
    }
    return format;
}

} // namespace

Result<QByteArray> writeHtml(const AttributedString& text)
{
    if (!hasGuiApplication())
        return Error { TextError::NoGuiApplication, "Writing HTML needs a QGuiApplication" };

    IsolatedTextDocument document;
    QTextCursor cursor(&document);
    const QString& string = text.string();
    qsizetype position = 0;
    for (const AttributeRun& run : text.runs()) {
        cursor.insertText(string.mid(position, run.length), formatOf(run.attributes));
        position += run.length;
    }
    // Exported as a fragment, the HTML has no body style: the document's
    // default font would otherwise read back as every character's font.
    return QTextDocumentFragment(&document).toHtml().toUtf8();
}

} // namespace Platform
