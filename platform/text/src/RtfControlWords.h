#pragma once

#include <QByteArrayView>

#include <optional>

namespace Platform {

// Destinations whose content is never text of the document. Unknown
// destinations marked with \* are skipped as well.
bool isSkippedDestination(QByteArrayView word);

// Destinations the reader understands, which \* must not make it skip.
bool isKnownDestination(QByteArrayView word);

// The character a control word stands for, such as "\n" for \par.
std::optional<char16_t> characterFor(QByteArrayView word);

// Every underline style (\ul, \uldb, \ulwave, ...) is an underline here; \ulc
// is the underline's colour and \ulnone turns it off.
bool isUnderlineWord(QByteArrayView word);

} // namespace Platform
