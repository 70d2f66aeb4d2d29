#pragma once

#include <TolvanUI/TextTemplate.h>

#include <QColor>
#include <QFont>
#include <QString>

class QTextDocument;

namespace TolvanUI {

// What a template shows, in order: its plain runs, and its "icon" tokens
// that name a symbol of our set. Tokens of any other kind, and icons we do not
// have, show nothing and are left out.
QList<TemplatePiece> visiblePieces(const TextTemplate& text);

// The template as rich text for a QTextDocument. Plain runs are escaped and
// keep their spaces and line breaks, so text from outside (an application's
// name, copied text) shows as written and can never become markup, a link or
// an image of a local file. Each symbol is an image of the
// "tolvan-symbol:" scheme that registerTemplateSymbols provides.
QString templateHtml(const TextTemplate& text);

// Adds to `document` the image of every symbol the template shows, sized to
// sit in a line of `font` and drawn in `tint` at `devicePixelRatio`.
void registerTemplateSymbols(QTextDocument& document, const TextTemplate& text, const QFont& font,
    const QColor& tint, qreal devicePixelRatio);

// The side, in points, of a symbol set inline in text of `font`.
qreal inlineSymbolSize(const QFont& font);

} // namespace TolvanUI
