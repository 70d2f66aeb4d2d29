#pragma once

#include <Platform/AttributedString.h>
#include <Platform/Result.h>

#include <QByteArrayView>

namespace Platform {

// Reads rich text of a kind found from the bytes themselves: RTF (readRtf)
// when they start with "{\rtf", HTML (readHtml) when, after a byte order mark
// and white space, they start with "<" and a letter or "!". Flattened RTFD
// fails with TextError::RtfdNotSupported and anything else with
// TextError::UnknownDocument: plain text is not taken for a document, so a
// caller can tell rich text from its absence. Errors of the chosen reader are
// passed on. Threads as readHtml.
[[nodiscard]] Result<AttributedString> readDocument(QByteArrayView bytes);

} // namespace Platform
