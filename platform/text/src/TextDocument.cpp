/*
 * Builds a QTextDocument from an attributed string, run by run, through one cursor. Each run is
 * cut at its line breaks: the pieces become text in the run's character format, and the breaks
 * become new blocks. Alignment belongs to blocks, so it is applied separately from the character
 * format.
 */
#include <Platform/TextDocument.h>

#include <Platform/TextError.h>

#include "IsolatedTextDocument.h"
#include "TextCharFormat.h"

#include <QTextBlockFormat>
#include <QTextCharFormat>
#include <QTextCursor>

#include <cmath>

namespace Platform {

namespace {

Qt::Alignment qtAlignment(TextAlignment alignment)
{
    switch (alignment) {
    case TextAlignment::Natural:
        return Qt::AlignLeading;
    case TextAlignment::Left:
        // Without AlignAbsolute, Qt swaps left and right in right-to-left paragraphs. AlignLeading
        // is the one that follows the text direction.
        return Qt::AlignLeft | Qt::AlignAbsolute;
    case TextAlignment::Right:
        return Qt::AlignRight | Qt::AlignAbsolute;
    case TextAlignment::Center:
        return Qt::AlignHCenter;
    case TextAlignment::Justified:
        return Qt::AlignJustify;
    }
    return Qt::AlignLeading;
}

QTextCharFormat charFormat(const TextAttributes& attributes, const QFont& defaultFont)
{
    QTextCharFormat format = textCharFormat(attributes);
    if (attributes.kern) {
        format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
        format.setFontLetterSpacing(*attributes.kern);
    }
    if (attributes.baselineOffset && *attributes.baselineOffset != 0) {
        // Qt takes the offset as a percentage of the font's height.
        const double size = attributes.fontSize.value_or(defaultFont.pointSizeF());
        if (size > 0 && std::isfinite(size))
            format.setBaselineOffset(*attributes.baselineOffset / size * 100.0);
    }
    return format;
}

} // namespace

Result<std::unique_ptr<QTextDocument>> makeTextDocument(const AttributedString& text, const QFont& defaultFont)
{
    if (!hasGuiApplication())
        return Error { TextError::NoGuiApplication, "Drawing text needs a QGuiApplication" };

    auto document = std::make_unique<IsolatedTextDocument>();
    document->setDefaultFont(defaultFont);
    document->setDocumentMargin(0);
    QTextCursor cursor(document.get());
    cursor.beginEditBlock();
    const QString& string = text.string();
    qsizetype position = 0;
    for (const AttributeRun& run : text.runs()) {
        const QTextCharFormat format = charFormat(run.attributes, defaultFont);
        // A paragraph takes the alignment of its first character, as a
        // paragraph style covers its whole paragraph.
        qsizetype start = position;
        const qsizetype end = position + run.length;
        while (start < end) {
            // The cursor is at a block start only until the paragraph has text, so a later run's
            // alignment in the same paragraph is ignored.
            if (run.attributes.alignment && cursor.atBlockStart()) {
                QTextBlockFormat block = cursor.blockFormat();
                block.setAlignment(qtAlignment(*run.attributes.alignment));
                cursor.setBlockFormat(block);
            }
            qsizetype lineEnd = start;
            while (lineEnd < end && string[lineEnd] != u'\n' && string[lineEnd] != QChar::ParagraphSeparator)
                ++lineEnd;
            if (lineEnd > start)
                cursor.insertText(string.mid(start, lineEnd - start), format);
            if (lineEnd < end) {
                // The fresh block format stops the new paragraph from inheriting the previous
                // one's alignment. For "ab\ncd" in one run, "ab" is inserted, the break at 2
                // starts a block, and the loop resumes at 3 with "cd".
                cursor.insertBlock(QTextBlockFormat {}, format);
                ++lineEnd;
            }
            start = lineEnd;
        }
        position = end;
    }
    cursor.endEditBlock();
    return std::unique_ptr<QTextDocument>(std::move(document));
}

} // namespace Platform
