#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Platform {

// The language the user reads, as a locale identifier such as "de_DE" or "en":
// the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty (the
// POSIX order of precedence), without its codeset and modifier. The C and
// POSIX locales, and no setting at all, mean English: "en". Read anew on every
// call.
std::string currentLocale();

// "de_DE.UTF-8@euro" → "de_DE", "pt-BR" → "pt_BR"; "C", "POSIX" and "" → "".
std::string localeFromPosixName(std::string_view name);

// The identifiers to try for a locale, most specific first:
// "pt_BR" → {"pt_BR", "pt"}, "sr_Latn_RS" → {"sr_Latn_RS", "sr_Latn", "sr"}.
std::vector<std::string> localeCandidates(std::string_view locale);

} // namespace Platform
