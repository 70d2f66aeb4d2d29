#pragma once

#include <Platform/FormatArgument.h>
#include <Platform/PluralRules.h>

#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>

namespace Platform {

// The texts of one plural variable, by plural category ("one", "other", ...).
using PluralForms = std::map<std::string, std::string, std::less<>>;
// The plural variables a format may name with "%#@name@".
using PluralVariables = std::map<std::string, PluralForms, std::less<>>;

struct PluralContext {
    const PluralRules& rules;
    const PluralVariables& variables;
};

// Formats localized text with our own parser; the format never reaches a
// printf-style function, so a translation cannot make us read memory that is
// not an argument. Directives:
//   "%@"                 the next argument's textual description
//   "%d" "%i" "%u", with "l", "ll", "q", "z", "j" or "t" before the letter
//                        the next argument as decimal digits (a text argument
//                        shows as itself)
//   "%%"                 a single "%"
//   "%N$@", "%N$d", ...  argument N (from 1) instead of the next one
//   "%#@name@"           the next integer argument picks a form of the plural
//                        variable "name" by the plural rules; the form is then
//                        formatted with that one argument, so its "%d" shows
//                        the count
// A directive whose argument is missing renders empty. Anything else after a
// "%" (a stray "%", "%z", "%s", a plural variable the context does not know)
// is kept literally.
std::string formatText(std::string_view format, std::span<const FormatArgument> arguments);
std::string formatText(std::string_view format, std::span<const FormatArgument> arguments, const PluralContext& plurals);

} // namespace Platform
