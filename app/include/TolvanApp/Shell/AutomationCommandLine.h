#pragma once

#include <QStringList>

#include <cstdio>

namespace Tolvan {

// `tolvan list-pinboards | get-item LIST INDEX | add-item LIST TEXT |
// get-latest LIST text|link`: one automation call to the running Tolvan of
// this profile (XDG_DATA_HOME or HOME) over the session bus, its content
// printed. Needs no display.
//
// Exit status: 0 for success, 5 for the failure code, 2 for a usage error or
// a missing value, 69 when no Tolvan answers, 1 for any other answer.
namespace AutomationCommandLine {

inline constexpr int kSuccess = 0;
inline constexpr int kOther = 1;
inline constexpr int kUsage = 2;
inline constexpr int kFailure = 5;
inline constexpr int kUnavailable = 69;

// Whether the first argument names one of the commands.
bool isCommand(const QString& argument);

// `arguments` without the program name. Needs a QCoreApplication.
int run(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace AutomationCommandLine

} // namespace Tolvan
