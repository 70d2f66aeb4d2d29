#include <Platform/HtmlWriter.h>

#include <Platform/TextError.h>

#include "IsolatedTextDocument.h"
#include "TextCharFormat.h"

#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocumentFragment>

namespace Platform {

Result<QByteArray> writeHtml(const AttributedString& text)
{
    if (!hasGuiApplication())
        return Error { TextError::NoGuiApplication, "Writing HTML needs a QGuiApplication" };

    IsolatedTextDocument document;
    QTextCursor cursor(&document);
    const QString& string = text.string();
    qsizetype position = 0;
    for (const AttributeRun& run : text.runs()) {
        cursor.insertText(string.mid(position, run.length), textCharFormat(run.attributes));
        position += run.length;
    }
    // Exported as a fragment, the HTML has no body style: the document's
    // default font would otherwise read back as every character's font.
    return QTextDocumentFragment(&document).toHtml().toUtf8();
}

} // namespace Platform
