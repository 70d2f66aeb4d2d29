#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

namespace Tolvan {

// What the arguments after the program's name ask for. The first argument
// is a command, an option or a tolvan: link; anything else is a usage error,
// never handed to the running Tolvan as a link. Plain value, any thread.
struct CommandLine {
    enum class Action {
        // No argument: start Tolvan, or bring the running one forward.
        Start,
        // One tolvan: link, for the running Tolvan (started when none runs).
        OpenLink,
        // --help or -h: the usage on standard output.
        Help,
        // sync-password: keep the sync server's password in the keyring.
        SyncPassword,
        // stack: show or hide the running Tolvan's stack (started when none
        // runs), for a desktop's own key binding where no global shortcut
        // reaches us.
        ToggleStack,
        // One of the automation commands; AutomationCommandLine reads the rest.
        Automation,
        // `problem` says in one line what is wrong.
        UsageError,
    };

    Action action { Action::Start };
    QString link;
    QString problem;

    static CommandLine parse(const QStringList& arguments);

    bool operator==(const CommandLine&) const = default;
};

// Every form of the command line, one a line.
QString commandLineUsage();

// "tolvan: <problem>" and the usage on `err`; answers the usage error's exit
// status.
int reportUsageError(std::FILE* err, const QString& problem);

// "tolvan: <text>" as one line on `stream`.
void printCommandLineMessage(std::FILE* stream, const QString& text);

// The text as UTF-8, as it is.
void printText(std::FILE* stream, const QString& text);

} // namespace Tolvan
