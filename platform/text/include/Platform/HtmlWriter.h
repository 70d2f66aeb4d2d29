#pragma once

#include <Platform/AttributedString.h>
#include <Platform/Result.h>

#include <QByteArray>

namespace Platform {

// Writes the text as an HTML document in UTF-8 through QTextDocument, without
// the document-wide default font that QTextDocument would otherwise stamp on
// all text. readHtml reads it back to an equal string, except that paragraph
// ends ("\n") come back without attributes and links gain the HTML link
// underline and colour where they have none of their own.
//
// Fails with TextError::NoGuiApplication when no QGuiApplication exists.
// Any thread while the QGuiApplication lives.
[[nodiscard]] Result<QByteArray> writeHtml(const AttributedString& text);

} // namespace Platform
