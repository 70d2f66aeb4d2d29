#pragma once

#include <Platform/AttributedString.h>
#include <Platform/Result.h>

#include <QByteArrayView>

namespace Platform {

// HTML past this size is refused whole: QTextDocument needs many times the
// input in memory and time to lay it out as blocks.
inline constexpr qsizetype kMaxHtmlBytes = 16 * 1024 * 1024;

// Elements nested deeper than this are refused: QTextDocument's importer
// takes time in the square of the depth (16,000 nested <div>, 80 KB, take
// seconds), and no real document comes near it.
inline constexpr qsizetype kMaxHtmlNesting = 256;

// Reads HTML through QTextDocument. The character set comes from a byte order
// mark or the document's meta tag, else UTF-8. Blocks (paragraphs, list items,
// table cells) end with "\n", <br> is U+2028; images and other objects leave
// nothing. The attributes are those QTextDocument gives the text, so a link
// carries the underline and link colour of HTML links unless the document sets
// its own. Absolute font sizes are kept (pixels as 3/4 point); relative ones
// (<font size>, headings) are not. Nothing outside the bytes is ever loaded:
// linked style sheets and images are not fetched, not even local files.
//
// Fails with TextError::InputTooLarge past kMaxHtmlBytes,
// TextError::NestingTooDeep past kMaxHtmlNesting (measured by a linear scan
// before the importer sees anything), and
// TextError::NoGuiApplication when no QGuiApplication exists (fonts need one).
// Any thread while the QGuiApplication lives; each call has its own document.
[[nodiscard]] Result<AttributedString> readHtml(QByteArrayView html);

} // namespace Platform
