#pragma once

#include <QString>

namespace TolvanLocalization {

enum class Ellipsis { No, Yes };

// The text followed by "..." (three full stops) when asked, else unchanged.
inline QString withEllipsis(const QString& text, Ellipsis ellipsis)
{
    return ellipsis == Ellipsis::Yes ? text + QStringLiteral("...") : text;
}

} // namespace TolvanLocalization
