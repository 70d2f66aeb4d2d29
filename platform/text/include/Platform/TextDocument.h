#pragma once

#include <Platform/AttributedString.h>
#include <Platform/Result.h>

#include <QFont>

#include <memory>

class QTextDocument;

namespace Platform {

// A Qt text document that draws `text` with its own styling: fonts (family,
// size, bold, italic), underline and strike-through, foreground and
// background colours, kerning, baseline offsets and paragraph alignment.
// Characters without a font of their own use `defaultFont`; characters
// without a colour of their own take the colour of the palette the document
// is drawn with, so one document serves a light and a dark card. Links keep
// their target but no link colour of the document's own.
//
// The document loads nothing: no style sheet, image or other resource is ever
// fetched, from files or elsewhere, whatever the text holds. It has no undo
// stack and no document margin, so it draws at the origin of its painter.
//
// Fails with TextError::NoGuiApplication when no QGuiApplication exists (text
// layout needs fonts). Any thread while the QGuiApplication lives; the
// document is then used on the thread that made it or handed over whole.
[[nodiscard]] Result<std::unique_ptr<QTextDocument>> makeTextDocument(const AttributedString& text,
    const QFont& defaultFont);

} // namespace Platform
