#pragma once

#include <Platform/AttributedString.h>

#include <QByteArray>

namespace Platform {

// Writes the text as an RTF 1 document (\ansi, a font table of the families
// used, a colour table of the colours used) that readRtf reads back to an
// equal string. Characters outside ASCII are \uN escapes with "?" as the
// fallback for readers without Unicode; "\n" (and "\r\n", "\r", U+2029) is a
// paragraph end, U+2028 a line break. What RTF cannot hold is dropped: other
// control characters, colour alpha (colours are written opaque), ";" in
// font family names, and font sizes are rounded to half points.
//
// Never fails. Pure function: any thread.
QByteArray writeRtf(const AttributedString& text);

} // namespace Platform
