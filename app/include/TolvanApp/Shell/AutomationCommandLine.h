#pragma once

#include <TolvanApp/Shell/IntentDefinitions.h>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <variant>

namespace Tolvan {

// `tolvan list-pinboards | get-item LIST INDEX | add-item LIST TEXT |
// get-latest LIST text|link`: one automation call to the running Tolvan of
// this profile (XDG_DATA_HOME or HOME) over the session bus, its content
// printed. Needs no display.
//
// Exit status: 0 for success, 5 for the failure code, 2 for a usage error or
// a missing value, 69 when no Tolvan answers, 1 for any other answer. Every
// status but 0 comes with one line on standard error that says what failed
// (a usage error adds the usage); no such line holds clipboard content.
namespace AutomationCommandLine {

inline constexpr int kSuccess = 0;
inline constexpr int kOther = 1;
inline constexpr int kUsage = 2;
inline constexpr int kFailure = 5;
inline constexpr int kUnavailable = 69;

// One call as the command line asks for it.
struct Request {
    enum class Command { ListPinboards, GetItem, AddItem, GetLatest };

    Command command { Command::ListPinboards };
    QString list;
    std::int64_t index { 0 };
    QString text;
    ItemType kind { ItemType::unknown };

    bool operator==(const Request&) const = default;
};

// What is wrong with the arguments, in one line.
struct UsageProblem {
    QString text;

    bool operator==(const UsageProblem&) const = default;
};

// Whether the first argument names one of the commands.
bool isCommand(const QString& argument);

// `arguments` without the program name, the command first.
std::variant<Request, UsageProblem> parse(const QStringList& arguments);

// `arguments` without the program name. Needs a QCoreApplication.
int run(const QStringList& arguments, std::FILE* out, std::FILE* err);

} // namespace AutomationCommandLine

} // namespace Tolvan
