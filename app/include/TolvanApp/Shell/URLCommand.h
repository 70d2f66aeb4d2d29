#pragma once

#include <QString>

#include <optional>

namespace Tolvan {

// What a tolvan: link asks the running program to do.
enum class URLCommand { OpenSettings, ShowAbout };

// The command of a link as it arrived (the raw text, since QUrl would
// lower-case the scheme): the scheme must be exactly "tolvan"; the command is
// the host, or the path when there is no host; "preferences" and "about" are
// understood. Anything else gives none, and is to be ignored silently.
std::optional<URLCommand> urlCommand(const QString& link);

} // namespace Tolvan
