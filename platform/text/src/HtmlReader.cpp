/*
 * Turns HTML bytes into attributed text by letting Qt's rich text importer parse them and then
 * walking the resulting blocks and fragments. Size, the presence of a GUI application and the
 * nesting depth are checked in that order before the importer runs, so costly input is refused
 * early. The depth is measured on the same decoded string that the importer gets. The character
 * format of each fragment is then reduced to the attributes that the string type knows.
 */
#include <Platform/HtmlReader.h>

#include <Platform/TextError.h>

#include "HtmlNesting.h"
#include "IsolatedTextDocument.h"

#include <QStringDecoder>

#include <string>
#include <QTextBlock>
#include <QTextCharFormat>

namespace Platform {

namespace {

std::optional<QColor> brushColor(const QTextCharFormat& format, QTextFormat::Property property)
{
    if (!format.hasProperty(property))
        return std::nullopt;
    const QBrush brush = format.brushProperty(property);
    // A brush of style NoBrush still has a colour, which must not be taken for one the page set.
    if (brush.style() == Qt::NoBrush)
        return std::nullopt;
    return brush.color();
}

TextAttributes attributesOf(const QTextCharFormat& format)
{
    TextAttributes attributes;
    attributes.bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::DemiBold;
    attributes.italic = format.fontItalic();
    attributes.underline = format.fontUnderline();
    attributes.strikethrough = format.fontStrikeOut();
    const QStringList families = format.property(QTextFormat::FontFamilies).toStringList();
    if (!families.isEmpty())
        attributes.fontFamily = families.first();
    // A point size wins over pixels, which convert at 96 to the inch against 72 points, so 16
    // pixels give 12 points.
    if (format.hasProperty(QTextFormat::FontPointSize))
        attributes.fontSize = format.doubleProperty(QTextFormat::FontPointSize);
    else if (format.hasProperty(QTextFormat::FontPixelSize))
        attributes.fontSize = format.intProperty(QTextFormat::FontPixelSize) * 0.75;
    attributes.foregroundColor = brushColor(format, QTextFormat::ForegroundBrush);
    // "background: transparent" is how pages say "no background".
    attributes.backgroundColor = brushColor(format, QTextFormat::BackgroundBrush);
    if (attributes.backgroundColor && attributes.backgroundColor->alpha() == 0)
        attributes.backgroundColor.reset();
    if (format.isAnchor())
        attributes.link = format.anchorHref();
    return attributes;
}

QString decodeHtml(QByteArrayView html)
{
    QStringDecoder decoder = QStringDecoder::decoderForHtml(html);
    // The decoder is invalid when the page names a charset that Qt does not support; UTF-8 stands
    // in.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(html);
}

} // namespace

Result<AttributedString> readHtml(QByteArrayView html)
{
    if (html.size() > kMaxHtmlBytes)
        return Error { TextError::InputTooLarge, "HTML document is larger than the reader accepts" };
    if (!hasGuiApplication())
        return Error { TextError::NoGuiApplication, "Reading HTML needs a QGuiApplication" };

    const QString decoded = decodeHtml(html);
    // Refused rather than flattened: past this depth the markup is not a
    // document anyone wrote, and a clear error lets the caller keep the
    // offer's plain text instead of a guess at its formatting.
    if (htmlNestingDepth(decoded, kMaxHtmlNesting) > kMaxHtmlNesting)
        return Error { TextError::NestingTooDeep,
            "HTML nests deeper than " + std::to_string(kMaxHtmlNesting) + " elements" };

    IsolatedTextDocument document;
    document.setHtml(decoded);

    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // The break goes before each block but the first, so three blocks give two newlines and
        // none trails.
        if (block != document.begin())
            result.append(QStringLiteral("\n"));
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            QString text = fragment.fragment().text();
            // Images and other embedded objects appear in the text as this placeholder; a fragment
            // left empty adds no run.
            text.remove(QChar::ObjectReplacementCharacter);
            result.append(text, attributesOf(fragment.fragment().charFormat()));
        }
    }
    return result;
}

} // namespace Platform
