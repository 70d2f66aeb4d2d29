#pragma once

#include <QString>

namespace Platform {

// The target of a HYPERLINK field instruction ("HYPERLINK \"url\" \o \"tip\""),
// with its bookmark (\l) as the fragment; an empty text for any other field
// and for a link to a bookmark alone, which means nothing outside its document.
QString hyperlinkTarget(const QString& instruction);

// The instruction that hyperlinkTarget reads back as `target`.
QString hyperlinkInstruction(const QString& target);

} // namespace Platform
