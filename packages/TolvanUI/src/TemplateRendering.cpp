/*
 * Turns a text template into HTML for a QTextDocument, with icon tokens as inline images. The HTML
 * names each image by a URL, and registerTemplateSymbols() stores the drawn image under that same
 * URL. Both walk visiblePieces(), so they agree on which tokens appear.
 */
#include <TolvanUI/TemplateRendering.h>

#include <Platform/Symbols.h>

#include <QFontMetricsF>
#include <QTextDocument>
#include <QUrl>

#include <cmath>

namespace TolvanUI {

namespace {

const QString kIconKind = QStringLiteral("icon");
const QString kSymbolScheme = QStringLiteral("tolvan-symbol");

bool isShownSymbol(const TokenPiece& token)
{
    return token.kind == kIconKind && Platform::hasSymbol(token.value);
}

// The key that ties an image tag to its resource; both sides must build it here.
QUrl symbolUrl(const QString& name)
{
    QUrl url;
    url.setScheme(kSymbolScheme);
    url.setPath(name);
    return url;
}

QString escapedRun(const QString& run)
{
    // Escaping comes first, or the break tags added below would be escaped too. The two-character
    // line end is replaced before the single one, so "a\r\nb" gives one break and no stray
    // carriage return.
    QString html = run.toHtmlEscaped();
    html.replace(QLatin1String("\r\n"), QLatin1String("<br/>"));
    html.replace(QLatin1Char('\n'), QLatin1String("<br/>"));
    html.replace(QChar(0x2028), QLatin1String("<br/>"));
    return html;
}

} // namespace

QList<TemplatePiece> visiblePieces(const TextTemplate& text)
{
    QList<TemplatePiece> shown;
    for (const TemplatePiece& piece : text.pieces()) {
        // Tokens of another kind, or naming an unknown symbol, vanish from the text; plain pieces
        // pass through.
        if (const auto* token = std::get_if<TokenPiece>(&piece); token && !isShownSymbol(*token))
            continue;
        shown.append(piece);
    }
    return shown;
}

qreal inlineSymbolSize(const QFont& font)
{
    // A full line high: the drawings keep a margin, so the shape itself comes
    // out a little taller than capital letters.
    return std::round(QFontMetricsF(font).height());
}

QString templateHtml(const TextTemplate& text)
{
    // pre-wrap keeps runs of spaces as typed and still wraps lines.
    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (const TemplatePiece& piece : visiblePieces(text)) {
        if (const auto* plain = std::get_if<PlainPiece>(&piece)) {
            html += escapedRun(plain->text);
        } else {
            // The name is one of our symbols' names: letters, digits and dots.
            const auto& token = std::get<TokenPiece>(piece);
            html += QStringLiteral("<img src=\"%1\" align=\"middle\"/>").arg(symbolUrl(token.value).toString());
        }
    }
    html += QStringLiteral("</span>");
    return html;
}

void registerTemplateSymbols(QTextDocument& document, const TextTemplate& text, const QFont& font,
    const QColor& tint, qreal devicePixelRatio)
{
    // Images are drawn at this size because the tags carry no width or height.
    const qreal side = inlineSymbolSize(font);
    for (const TemplatePiece& piece : visiblePieces(text)) {
        const auto* token = std::get_if<TokenPiece>(&piece);
        if (!token)
            continue;
        if (const auto image = Platform::symbolImage(token->value, side, tint, devicePixelRatio))
            document.addResource(QTextDocument::ImageResource, symbolUrl(token->value), *image);
    }
}

} // namespace TolvanUI
